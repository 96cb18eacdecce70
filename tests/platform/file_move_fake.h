// An in-memory file system under the move's operations, for tests of the move
// itself: it keeps a line for each step the move takes, fails the step it is
// told to fail as a system would, and lets a test change the files before a
// step, as another program might meanwhile.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/file_move_primitives.h"

namespace skarvel::test {

class FakeFileSystem final : public os::MovePrimitives {
public:
    // Paths are UTF-8 with "/" between the parts; the first part names the
    // volume ("/a/from/current.csv" is on volume a), and only folders made
    // with MakeFolder exist, the volumes' own included.
    void MakeFolder(const std::string& path);
    void WriteFile(const std::string& path, std::string content, const os::FileMetadata& metadata = {});
    // A device or named pipe: neither a file nor a folder.
    void MakeOther(const std::string& path);
    void Delete(const std::string& path);
    // The content of a file; nullopt when path names no file.
    std::optional<std::string> ReadFile(const std::string& path) const;
    std::optional<os::FileMetadata> MetadataOf(const std::string& path) const;
    // The names in a folder, sorted.
    std::vector<std::string> List(const std::string& folder) const;
    // How many files the move has open.
    size_t OpenFiles() const { return m_open.size(); }

    // Each step taken, in order: the operation and the last part of each path
    // ("rename current.csv archived.csv"); a name that begins with a dot, the
    // move's temporary copy, shows as <temporary>.
    std::vector<std::string> log;
    // The whole paths of the files that CreateNew was asked to make.
    std::vector<std::string> created;
    // The step of this number in the log (0 first) fails.
    int failStep = -1;
    // Called with each step's line before the step is taken.
    std::function<void(const std::string& step)> beforeStep;
    // The most that one Read or Write moves.
    size_t maxRead = SIZE_MAX;
    size_t maxWrite = SIZE_MAX;
    // CreateNew finds this many names taken before it makes a file.
    int takenNames = 0;

    os::FileIdentity Identify(TextView path) override;
    os::RenameResult RenameOver(TextView from, TextView to) override;
    os::NativeFile OpenToCopy(TextView path, os::FileMetadata& metadata) override;
    os::CreateResult CreateNew(TextView path, os::NativeFile& file) override;
    std::optional<size_t> Read(os::NativeFile file, char* buffer, size_t size) override;
    size_t Write(os::NativeFile file, const char* data, size_t size) override;
    bool Flush(os::NativeFile file) override;
    bool Close(os::NativeFile file) override;
    bool Remove(TextView path) override;
    void KeepMetadata(os::NativeFile copy, const os::FileMetadata& metadata) override;
    void KeepMetadataInPlace(TextView target, const os::FileMetadata& metadata) override;
    void SyncFolder(TextView folder) override;
    uint64_t ProcessId() override { return 4242; }

private:
    enum class Kind { File, Folder, Other };
    struct Node {
        Kind kind = Kind::File;
        uint64_t index = 0;
        std::string content;
        os::FileMetadata metadata;
    };
    struct OpenFile {
        std::shared_ptr<Node> node;
        std::string name;  // as the log shows it
        size_t position = 0;
    };

    // Logs the step and tells whether it is the one to fail.
    bool Step(const std::string& line);
    std::shared_ptr<Node> Find(const std::string& path) const;
    bool ParentIsFolder(const std::string& path) const;
    void Put(const std::string& path, Node node);

    std::map<std::string, std::shared_ptr<Node>> m_nodes;
    std::map<os::NativeFile, OpenFile> m_open;
    uint64_t m_nextIndex = 1;
    os::NativeFile m_nextFile = 3;
};

}  // namespace skarvel::test
