// skarvel read: the records of a folder whose time lies in a window, as CSV
// or JSON Lines on stdout.
#include <algorithm>

#include "command_support.h"
#include "folder_reader.h"
#include "host_os.h"
#include "record_output.h"
#include "text_codec.h"

namespace skarvel::host {
namespace {

struct ReadOptions {
    std::string folder;
    TimeText from, to;
    std::string format = "csv";
    std::vector<std::string> tags;  // empty: every tag
};

// Records to stdout, warnings to stderr, the progress line between them.
class ReadPrinter final : public FolderReadSink {
public:
    explicit ReadPrinter(RecordFormat format) : m_writer(stdout, format), m_progress(IsStderrTerminal()) {}

    void FilesListed(uint64_t count) override { m_progress.SetFilesFound(count); }
    void BeginFile(const std::u16string& path) override { m_writer.SetFile(path); }
    void Record(const FileContent& record, const std::optional<CivilSeconds>&, uint64_t) override {
        m_progress.BeforeOutput();
        m_writer.Write(record);
        m_progress.RecordDone();
    }
    void Warning(const ReadWarning& warning) override { Warn(&m_progress, warning.message); }
    void EndFile(const std::u16string&, uint64_t bytes) override { m_progress.FileDone(bytes); }

private:
    RecordWriter m_writer;
    Progress m_progress;
};

int RunRead(SkarvelLibrary& library, const ReadOptions& options) {
    RecordFilter filter{options.from.Value(), options.to.Value(), {}};
    for (const std::string& tag : options.tags) filter.tags.push_back(ToUtf16(tag));
    ReadPrinter printer(options.format == "jsonl" ? RecordFormat::JsonLines : RecordFormat::Csv);
    ReadFolder(ParserFor(library, options.folder), options.folder, filter, printer);
    return kExitSuccess;
}

}  // namespace

void SetupReadCommand(CLI::App& app, CommandRun& chosen) {
    auto options = std::make_shared<ReadOptions>();
    CLI::App* command = app.add_subcommand("read", "Print the records of FOLDER whose time lies in the window");
    AddFolder(*command, options->folder, "the log folder");
    AddWindow(*command, options->from, options->to);
    command->add_option("--format", options->format, "csv (a header row, RFC 4180 quoting) or jsonl (an object per record)")
        ->type_name("FORMAT")
        ->check(CLI::IsMember({"csv", "jsonl"}))
        ->capture_default_str();
    command->add_option("--tag", options->tags, "only records of this tag name; may be repeated")->type_name("NAME");
    command->callback([options, &chosen] {
        CheckWindow(options->from, options->to);
        DropTrailingSeparators(options->folder);
        chosen = [options](SkarvelLibrary& library) { return RunRead(library, *options); };
    });
}

}  // namespace skarvel::host
