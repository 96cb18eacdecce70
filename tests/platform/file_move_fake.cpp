/*
 * Keeps files and folders as a map from whole paths to shared nodes, and open files as a second
 * map from handles to those same nodes. A rename or removal therefore changes only the paths, and
 * an open handle still reaches its content. The move's operations pass through Step, which runs
 * the test's hook, logs the line and says whether to fail; paths are looked up after it, so they
 * see what the hook changed. The calls a test makes to set up or inspect files skip Step and leave
 * the log alone.
 */
#include "platform/file_move_fake.h"

#include <algorithm>
#include <stdexcept>

#include "support/test_support.h"

namespace skarvel::test {
namespace {

// Without a slash, rfind gives npos and adding 1 wraps to 0, so the whole path is the name.
std::string LastPart(const std::string& path) {
    const std::string name = path.substr(path.rfind('/') + 1);
    return !name.empty() && name[0] == '.' ? "<temporary>" : name;
}

// "/a/from/x" gives "/a/from", while "/a" gives an empty string, by which Put knows a volume's own
// folder.
std::string ParentOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// The first part of the path: "/a/from/x" => "a".
std::string VolumeOf(const std::string& path) { return path.substr(1, path.find('/', 1) - 1); }

}  // namespace

void FakeFileSystem::MakeFolder(const std::string& path) { Put(path, Node{Kind::Folder, 0, {}, {}}); }

// Writing to an existing path puts a new node there, so a handle opened earlier keeps reading the
// old content.
void FakeFileSystem::WriteFile(const std::string& path, std::string content, const os::FileMetadata& metadata) {
    Put(path, Node{Kind::File, 0, std::move(content), metadata});
}

void FakeFileSystem::MakeOther(const std::string& path) { Put(path, Node{Kind::Other, 0, {}, {}}); }

void FakeFileSystem::Delete(const std::string& path) { m_nodes.erase(path); }

std::optional<std::string> FakeFileSystem::ReadFile(const std::string& path) const {
    const auto node = Find(path);
    if (!node || node->kind != Kind::File) return std::nullopt;
    return node->content;
}

std::optional<os::FileMetadata> FakeFileSystem::MetadataOf(const std::string& path) const {
    const auto node = Find(path);
    if (!node || node->kind != Kind::File) return std::nullopt;
    return node->metadata;
}

std::vector<std::string> FakeFileSystem::List(const std::string& folder) const {
    std::vector<std::string> names;
    for (const auto& [path, node] : m_nodes)
        if (ParentOf(path) == folder) names.push_back(path.substr(folder.size() + 1));
    return names;  // a map's keys come sorted
}

// A failed step and a missing path give the same default identity.
os::FileIdentity FakeFileSystem::Identify(TextView path) {
    const std::string name = U8(path);
    if (Step("identify " + LastPart(name))) return {};
    const auto node = Find(name);
    if (!node) return {};
    using Identified = os::FileIdentity::Kind;
    const Identified kind = node->kind == Kind::File     ? Identified::File
                            : node->kind == Kind::Folder ? Identified::Folder
                                                         : Identified::Other;
    // The volume number is the code of the volume's first letter, so volumes that should differ
    // here need different first letters. The index belongs to the node and stays with it through a
    // rename.
    return {kind, static_cast<uint64_t>(VolumeOf(name)[0]), node->index};
}

os::RenameResult FakeFileSystem::RenameOver(TextView from, TextView to) {
    const std::string source = U8(from), target = U8(to);
    if (Step("rename " + LastPart(source) + " " + LastPart(target))) return os::RenameResult::Failed;
    const auto node = Find(source);
    const auto there = Find(target);
    // These checks come before the volumes are compared, so a missing source fails as such even
    // when the target is on another volume. A target that is a file is replaced, but a folder is
    // not.
    if (!node || !ParentIsFolder(target) || (there && there->kind == Kind::Folder)) return os::RenameResult::Failed;
    if (VolumeOf(source) != VolumeOf(target)) return os::RenameResult::OtherVolume;
    // The local pointer keeps the node alive between the two lines, so a rename onto the same path
    // leaves it in place.
    m_nodes.erase(source);
    m_nodes[target] = node;
    return os::RenameResult::Renamed;
}

os::NativeFile FakeFileSystem::OpenToCopy(TextView path, os::FileMetadata& metadata) {
    const std::string name = U8(path);
    if (Step("open " + LastPart(name))) return os::kNoFile;
    const auto node = Find(name);
    if (!node || node->kind != Kind::File) return os::kNoFile;
    metadata = node->metadata;
    // Handle numbers only count up, so a closed one is not given out again and using it makes the
    // lookup throw.
    m_open[m_nextFile] = OpenFile{node, LastPart(name)};
    return m_nextFile++;
}

os::CreateResult FakeFileSystem::CreateNew(TextView path, os::NativeFile& file) {
    const std::string name = U8(path);
    // Noted before anything can fail, so refused and taken names are listed too.
    created.push_back(name);
    if (Step("create " + LastPart(name)) || !ParentIsFolder(name)) return os::CreateResult::Failed;
    if (Find(name)) return os::CreateResult::NameTaken;
    // Used up only by names that are really free: with takenNames at 2, two such calls are refused
    // and the third makes the file.
    if (takenNames > 0) {
        --takenNames;
        return os::CreateResult::NameTaken;
    }
    Put(name, Node{Kind::File, 0, {}, {}});
    m_open[m_nextFile] = OpenFile{Find(name), LastPart(name)};
    file = m_nextFile++;
    return os::CreateResult::Created;
}

std::optional<size_t> FakeFileSystem::Read(os::NativeFile file, char* buffer, size_t size) {
    OpenFile& open = m_open.at(file);
    if (Step("read " + open.name)) return std::nullopt;
    // With 10 bytes of content, position 8 and a size of 100, this gives 2, then 0 at the end;
    // nullopt is kept for failure.
    const size_t got = std::min({size, maxRead, open.node->content.size() - open.position});
    std::copy_n(open.node->content.data() + open.position, got, buffer);
    open.position += got;
    return got;
}

size_t FakeFileSystem::Write(os::NativeFile file, const char* data, size_t size) {
    OpenFile& open = m_open.at(file);
    if (Step("write " + open.name)) return 0;
    // May take less than asked: with maxWrite 3, a write of 5 returns 3 and the caller must send
    // the other 2. A return of 0 is how a failed step shows.
    const size_t written = std::min(size, maxWrite);
    open.node->content.append(data, written);
    return written;
}

bool FakeFileSystem::Flush(os::NativeFile file) { return !Step("flush " + m_open.at(file).name); }

// Like a system's close, a failed one closes the file too.
bool FakeFileSystem::Close(os::NativeFile file) {
    // Copied because the erase below destroys the entry, and the step's line still needs the name.
    const std::string name = m_open.at(file).name;
    m_open.erase(file);
    return !Step("close " + name);
}

bool FakeFileSystem::Remove(TextView path) {
    const std::string name = U8(path);
    if (Step("remove " + LastPart(name))) return false;
    const auto node = Find(name);
    if (!node || node->kind == Kind::Folder) return false;
    m_nodes.erase(name);
    return true;
}

void FakeFileSystem::KeepMetadata(os::NativeFile copy, const os::FileMetadata& metadata) {
    OpenFile& open = m_open.at(copy);
    if (Step("keep metadata " + open.name)) return;
    // Sets the times only; the attributes are left to KeepMetadataInPlace, which works on a path
    // instead of a handle.
    open.node->metadata.accessed = metadata.accessed;
    open.node->metadata.modified = metadata.modified;
    open.node->metadata.created = metadata.created;
}

void FakeFileSystem::KeepMetadataInPlace(TextView target, const os::FileMetadata& metadata) {
    const std::string name = U8(target);
    if (Step("keep metadata in place " + LastPart(name))) return;
    if (const auto node = Find(name)) node->metadata.attributes = metadata.attributes;
}

// The step's result is dropped as there is no way to report it, so a failure set for this step
// changes nothing.
void FakeFileSystem::SyncFolder(TextView folder) { Step("sync folder " + U8(folder)); }

bool FakeFileSystem::Step(const std::string& line) {
    // The hook runs before the line is logged, so it sees a log that ends with the previous step.
    if (beforeStep) beforeStep(line);
    log.push_back(line);
    // The line just added has number size - 1: the third step makes the size 3 and fails when
    // failStep is 2. The default of -1 matches no step.
    return static_cast<int>(log.size()) - 1 == failStep;
}

std::shared_ptr<FakeFileSystem::Node> FakeFileSystem::Find(const std::string& path) const {
    const auto found = m_nodes.find(path);
    return found == m_nodes.end() ? nullptr : found->second;
}

// False for a volume's own path such as "/a", whose parent is the empty string.
bool FakeFileSystem::ParentIsFolder(const std::string& path) const {
    const auto parent = Find(ParentOf(path));
    return parent && parent->kind == Kind::Folder;
}

void FakeFileSystem::Put(const std::string& path, Node node) {
    if (path.empty() || path[0] != '/' || path.back() == '/') throw std::invalid_argument("not a fake path: " + path);
    // A volume such as "/a" needs no parent, but "/a/from" needs "/a" to have been made as a
    // folder first.
    if (ParentOf(path).empty() ? path.find('/', 1) != std::string::npos : !ParentIsFolder(path))
        throw std::invalid_argument("no folder for " + path);
    // Each Put gives a fresh index, so a file that replaces another at the same path has a
    // different identity.
    node.index = m_nextIndex++;
    m_nodes[path] = std::make_shared<Node>(std::move(node));
}

}  // namespace skarvel::test
