// A host of the oldest kind: the public header alone, C++11, every warning an error.
#include "skarvel.h"

class CountingHost {
public:
    explicit CountingHost(CSkarvelMgr* manager) : m_manager(manager) {}
    int32_t Count(const char16_t* folder) {
        CSkarvel* parser = m_manager->AddFileParser(folder);
        FileContent record;
        int32_t records = 0;
        SkarvelFileHandle handle = parser->OpenFile(u"log.csv");
        // Any code but SKARVEL_OK ends the loop, so the end of the log and a failed read look
        // alike here, and an unreadable log counts as 0.
        for (int32_t rc = parser->GetFirstRecord(handle, record); rc == SKARVEL_OK;
             rc = parser->GetNextRecord(handle, record))
            ++records;
        parser->CloseFile(handle);
        return records;
    }

private:
    CSkarvelMgr* m_manager;
};

int main() {
    CountingHost host(CreateSkarvelMgr());
    const int32_t records = host.Count(u"/tmp");
    // The parser was never removed, so it goes with the manager; host must not be used afterwards.
    DestroySkarvelMgr();
    return records >= 0 ? 0 : 1;
}
