// A host in a project that embeds skarvel: lists the log files of a folder that
// overlap 2016-06-08 20:00 to 2016-06-09 05:00 and reads each through the
// library, printing the name and record count of each, sorted, and the first
// record of the first.
#include <skarvel.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// ASCII in the test.
std::string Narrow(const char16_t* text) {
    std::string narrow;
    for (; *text != u'\0'; ++text) narrow.push_back(static_cast<char>(*text));
    return narrow;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const std::string folder = argv[1];
    const std::u16string folderText(folder.begin(), folder.end());
    CSkarvel* parser = CreateSkarvelMgr()->AddFileParser(folderText.c_str());
    const TimeInterval window = {{2016, 6, 0, 8, 20, 0, 0, 0}, {2016, 6, 0, 9, 5, 0, 0, 0}};
    CEnumLogFile* listing = parser->CreateEnumLogFile(window);
    std::vector<std::u16string> paths;
    for (const char16_t* path = listing->GetFirstFilePath(); path != nullptr; path = listing->GetNextFilePath())
        paths.emplace_back(path);
    std::sort(paths.begin(), paths.end());

    int status = paths.empty() ? 1 : 0;
    for (const std::u16string& path : paths) {
        SkarvelFileHandle file = parser->OpenFile(path.c_str());
        if (file == nullptr) return 1;
        FileContent record;
        int records = 0;
        for (int32_t rc = parser->GetFirstRecord(file, record); rc == SKARVEL_OK;
             rc = parser->GetNextRecord(file, record)) {
            if (records++ == 0 && &path == &paths.front())
                std::printf("first: %s | %s | %s\n", Narrow(record.szTime).c_str(), Narrow(record.szTagName).c_str(),
                            Narrow(record.szValue).c_str());
        }
        const std::string name = Narrow(path.c_str());
        std::printf("%s: %d records\n", name.substr(name.find_last_of("/\\") + 1).c_str(), records);
        if (parser->CloseFile(file) != SKARVEL_OK) status = 1;
    }
    if (parser->DestroyEnumLogFile(listing) != SKARVEL_OK) status = 1;
    DestroySkarvelMgr();
    return status;
}
