// A host built against the installed package: prints the release date of the
// tag table of the folder it is given.
#include <skarvel.h>

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const std::string folder = argv[1];  // ASCII in the test
    const std::u16string folderText(folder.begin(), folder.end());
    CSkarvelMgr* manager = CreateSkarvelMgr();
    CSkarvel* parser = manager->AddFileParser(folderText.c_str());
    std::string releaseDate;
    for (const char16_t* unit = parser->GetTableReleaseDate(); *unit != u'\0'; ++unit)
        releaseDate.push_back(static_cast<char>(*unit));
    const bool ready = parser->IsDeviceIDTableReady() == 1;
    DestroySkarvelMgr();
    std::printf("%s\n", releaseDate.c_str());
    return ready ? 0 : 1;
}
