// skarvel read: the records of log folders and log files whose time lies in a
// window, as CSV, TSV or JSON Lines on stdout or into a file.
#include <algorithm>
#include <filesystem>

#include "command_support.h"
#include "folder_reader.h"
#include "host_os.h"
#include "record_output.h"
#include "text_codec.h"

namespace skarvel::host {
namespace {

// Holds the options as typed. ShapeOf and RunRead turn the texts into enums, columns and UTF-16
// tags, and rely on the checks made during the parse.
struct ReadOptions {
    std::vector<std::string> paths;  // folders and log files
    TimeText from, to;
    std::string format = "csv";
    std::vector<std::string> tags;  // empty: every tag
    std::vector<std::string> columns;  // empty: the default
    bool noHeader = false;
    std::string timeFormat = "iso";
    std::string output;  // empty: stdout
    std::string table;   // empty: each folder's own
};

// Records to the output, warnings to stderr, the progress line between them.
class ReadPrinter final : public FolderReadSink {
public:
    // The batch callback holds this, so the printer must stay where it was built; Progress cannot
    // be copied, which keeps the printer from being copied or moved. Records that go out in
    // batches bypass Record and reach the progress line through this callback.
    ReadPrinter(std::FILE* out, RecordShape shape, bool newFile)
        : m_writer(out, std::move(shape), newFile), m_progress(IsStderrTerminal(), out) {
        m_writer.OnBatch([this] { m_progress.RecordsDone(BatchedSinceCounted()); });
    }

    void BeginFolder(const std::string& folder) override { m_writer.SetFolder(folder); }
    // SetFilesFound takes a total, not an increment, so the counts are summed here: listings of 3
    // and then 5 files report 3, then 8.
    void FilesListed(uint64_t count) override {
        m_filesFound += count;
        m_progress.SetFilesFound(m_filesFound);
    }
    void BeginFile(const std::u16string& path) override { m_writer.SetFile(path); }
    // Not into a terminal: there the progress line goes away before each record.
    RecordTextBatch* TextBatch() override { return m_writer.TextBatch(); }
    // The order matters on a shared terminal: BeforeOutput erases the progress line before the
    // data is written, and RecordDone may draw it again, after flushing the stream.
    void Record(const FileContent& record, const std::optional<CivilSeconds>&, uint64_t) override {
        m_progress.BeforeOutput();
        m_writer.Write(record);
        m_progress.RecordDone();
    }
    void Warning(const ReadWarning& warning) override {
        // A write that failed before is told instead.
        m_writer.Sync();
        Warn(&m_progress, warning.message);
    }
    // Adds just the batched records that the batch callback has not reported yet, so none is
    // counted twice. If FileDone itself sets off that callback, the count left over here is 0.
    void EndFile(const std::u16string&, uint64_t bytes) override {
        m_writer.FileDone();
        m_progress.FileDone(bytes, BatchedSinceCounted());
    }
    // Writes what is left of the records; then the progress line goes.
    void Finish() {
        // The writer finishes first because its last batch may still move the progress line. After
        // Clear, Tick draws nothing more, so a closing message on stderr starts on an empty line.
        m_writer.Finish();
        m_progress.Clear();
    }

private:
    // The records put into the batch since the progress was last told.
    uint64_t BatchedSinceCounted() {
        const uint64_t batched = m_writer.Records();
        const uint64_t count = batched - m_batchedCounted;
        m_batchedCounted = batched;
        return count;
    }

    RecordWriter m_writer;
    // Its destructor erases the line, so when a failed write unwinds the reading, the line is gone
    // before the error is printed.
    Progress m_progress;
    uint64_t m_filesFound = 0;
    uint64_t m_batchedCounted = 0;
};

RecordShape ShapeOf(const ReadOptions& options) {
    RecordShape shape;
    // Whatever is neither jsonl nor tsv becomes CSV; the IsMember check on --format keeps other
    // words from getting this far. A new format has to be added in both places.
    shape.format = options.format == "jsonl" ? RecordFormat::JsonLines
                   : options.format == "tsv" ? RecordFormat::Tsv
                                             : RecordFormat::Csv;
    shape.header = !options.noHeader;
    shape.time = options.timeFormat == "library" ? TimeForm::Library : TimeForm::Iso;
    // The dereference relies on ColumnList having refused unknown names during the parse.
    for (const std::string& name : options.columns) shape.columns.push_back(*ColumnNamed(name));
    // The defaults apply only without --columns: one PATH gives file, time, tag, value; two or
    // more put folder in front.
    if (shape.columns.empty()) {
        // The folder shows when the records come from more than one place.
        if (options.paths.size() > 1) shape.columns.push_back(Column::Folder);
        shape.columns.insert(shape.columns.end(), {Column::File, Column::Time, Column::Tag, Column::Value});
    }
    return shape;
}

// Adds a plain "s" unless the count is 1: "0 files", "1 file", "3 files".
std::string Counted(uint64_t count, const char* what) {
    return std::to_string(count) + " " + what + (count == 1 ? "" : "s");
}

// Reads everything into the output, commits it even when some files could not be read, and then
// lets the exit status and one line on stderr tell what is missing.
int RunRead(SkarvelLibrary& library, const ReadOptions& options) {
    // The times are passed on without a dereference, unlike in archive, because the window may be
    // left out.
    RecordFilter filter{options.from.Value(), options.to.Value(), {}};
    for (const std::string& tag : options.tags) filter.tags.push_back(ToUtf16(tag));
    // Declared outside the try block so that it outlives the printer, which writes to its stream,
    // and can be committed afterwards. An exception skips Commit.
    OutputFile output(options.output);
    FolderReadSummary summary;
    try {
        ReadPrinter printer(output.Stream(), ShapeOf(options), output.IsNewFile());
        summary = ReadPaths(library.Manager(), options.paths, filter, printer, options.table);
        printer.Finish();
    } catch (const OutputError& error) {
        // A failure on stdout goes on unchanged to main, which has its own message for it; a
        // failure on a named file is reworded to name that file. Both end with kExitFailure.
        if (options.output.empty() || options.output == "-") throw;
        throw std::runtime_error("cannot write " + ShowName(options.output) + ": " + error.what());
    }
    // What was read is kept: the user is told below what is missing from it.
    output.Commit();
    if (summary.Complete()) return kExitSuccess;
    std::string message;
    // With 10 files listed, 8 read and 1 folder not read, the message becomes "2 files of 10 could
    // not be read; 1 folder could not be read".
    if (summary.filesRead != summary.filesListed)
        message = Counted(summary.filesListed - summary.filesRead, "file") + " of " +
                  std::to_string(summary.filesListed) + " could not be read";
    if (summary.foldersNotRead != 0)
        message += (message.empty() ? "" : "; ") + Counted(summary.foldersNotRead, "folder") + " could not be read";
    std::fprintf(stderr, "skarvel: %s, %s written\n", message.c_str(), Counted(summary.recordsKept, "record").c_str());
    return kExitFailure;
}

// An output file that would replace what the reading reads: a file given as
// PATH, the tag table of a folder given or of a file's folder, or the table given.
void CheckOutputTarget(const ReadOptions& options) {
    // Without -o, or with "-", the data goes to stdout and there is no file to compare.
    if (options.output.empty() || options.output == "-") return;
    const std::filesystem::path target = NativePath(options.output);
    std::error_code error;
    if (!std::filesystem::exists(target, error)) return;
    for (const std::string& path : options.paths) {
        const bool folder = std::filesystem::is_directory(NativePath(path), error);
        for (const std::filesystem::path& input :
             {NativePath(path), NativePath(folder ? path : FolderOf(path)) / kTagTableName}) {
            // equivalent compares the files themselves, not their spelling, so a relative path or
            // a link to an input is recognised too. With the error argument, a table that does not
            // exist counts as no match instead of throwing.
            if (std::filesystem::equivalent(target, input, error))
                throw CLI::ValidationError("-o " + ShowName(options.output) + " would replace " +
                                           ShowName(Utf8Path(input)) + ", which is read");
        }
    }
    if (!options.table.empty() && std::filesystem::equivalent(target, NativePath(options.table), error))
        throw CLI::ValidationError("-o " + ShowName(options.output) + " would replace the table given, which is read");
}

CLI::Validator ColumnList() {
    return CLI::Validator(
        [](std::string& name) -> std::string {
            // An empty result tells CLI11 that the name is accepted; other text becomes the error
            // message.
            return ColumnNamed(name) ? std::string()
                                     : "no such column: " + ShowName(name) + " (folder, file, time, tag or value)";
        },
        "");
}

}  // namespace

void SetupReadCommand(CLI::App& app, CommandRun& chosen) {
    auto options = std::make_shared<ReadOptions>();
    CLI::App* command = app.add_subcommand(
        "read", "Print the records of each PATH whose time lies in the window (all of them without one)");
    command
        ->add_option("PATH", options->paths,
                     "a log folder, or a log file whatever its name (read against its folder's table); "
                     "several are read one after the other")
        ->required()
        ->type_name("")
        ->check(ExistingPath());
    AddWindow(*command, options->from, options->to);
    command
        ->add_option("--format", options->format,
                     "csv (a header row, RFC 4180 quoting), tsv (a header row; tab, line feed, carriage return "
                     "and backslash written \\t, \\n, \\r, \\\\) or jsonl (an object per record)")
        ->type_name("FORMAT")
        ->check(CLI::IsMember({"csv", "tsv", "jsonl"}))
        ->capture_default_str();
    command->add_option("--tag", options->tags, "only records of this tag name; may be repeated")->type_name("NAME");
    // The delimiter splits the list before the check runs, so "time,tag" arrives as two names and
    // ColumnList tests each by itself.
    command
        ->add_option("--columns", options->columns,
                     "the columns and their order, of folder, file, time, tag, value (default: file,time,tag,value; "
                     "folder first when several PATHs are given)")
        ->type_name("LIST")
        ->delimiter(',')
        ->check(ColumnList());
    command->add_option("--table", options->table, "read the files against this tag table instead of the folder's")
        ->type_name("FILE")
        ->check(ExistingTableFile());
    command->add_flag("--no-header", options->noHeader, "no header row in csv and tsv");
    command
        ->add_option("--time-format", options->timeFormat,
                     "iso (ISO 8601 without a zone, 2016-06-09T08:15:00) or library (the library's text, "
                     "2016/06/09 08:15:00)")
        ->type_name("FORM")
        ->check(CLI::IsMember({"iso", "library"}))
        ->capture_default_str();
    command
        ->add_option("-o,--output", options->output,
                     "write into FILE, replacing it once all is written (a temporary file beside it until then)")
        ->type_name("FILE");
    // A ValidationError thrown in this callback leaves app.parse as a ParseError, so main reports
    // it as a usage error before the library is loaded or an output opened.
    command->callback([options, &chosen] {
        CheckWindow(options->from, options->to);
        for (std::string& path : options->paths) DropTrailingSeparators(path);
        for (size_t i = 0; i < options->columns.size(); ++i) {
            // Searches only the names before position i; not finding one returns that end
            // position. For time,tag,time the search at i = 2 stops at index 0, and the list is
            // refused.
            if (std::find(options->columns.begin(), options->columns.begin() + i, options->columns[i]) !=
                options->columns.begin() + i)
                throw CLI::ValidationError("--columns: " + options->columns[i] + " named twice");
        }
        // Comes after the trimming, so the paths compared with the output are the ones RunRead
        // will use.
        CheckOutputTarget(*options);
        chosen = [options](SkarvelLibrary& library) { return RunRead(library, *options); };
    });
}

}  // namespace skarvel::host
