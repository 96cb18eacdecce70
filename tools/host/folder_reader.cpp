#include "folder_reader.h"

#include <algorithm>

#include "text_codec.h"

namespace skarvel::host {
namespace {

std::string MismatchMessage(const std::string& path, CSkarvel& parser) {
    return "skipped " + path + ": written against the tag table of " + ReadFileLine(path, 2) +
           ", the folder's table is of " + ToUtf8(parser.GetTableReleaseDate());
}

// The records of a file mostly share their second with the one before: the
// time text is parsed only when it differs from the last one.
class RecordTimeCache {
public:
    std::optional<CivilSeconds> Parse(const char16_t* text) {
        if (m_text != text) {
            m_text = text;
            m_time = ParseRecordTime(m_text);
        }
        return m_time;
    }

private:
    std::u16string m_text;
    std::optional<CivilSeconds> m_time;
};

}  // namespace

bool RecordFilter::Keeps(const std::optional<CivilSeconds>& time, const char16_t* tagName) const {
    if (from || to) {
        if (!time) return false;
        if (from && *time < *from) return false;
        if (to && *time > *to) return false;
    }
    return tags.empty() || std::find(tags.begin(), tags.end(), tagName) != tags.end();
}

CivilSeconds EarliestStamp() { return *ParseTimeArgument("0100-01-01T00:00:00"); }
CivilSeconds LatestStamp() { return *ParseTimeArgument("9999-12-31T23:59:59"); }

bool ReadOneFile(CSkarvel& parser, const std::u16string& path, const RecordFilter& filter, FolderReadSink& sink,
                 uint64_t& recordsKept) {
    const std::string utf8Path = ToUtf8(path);
    sink.BeginFile(path);
    RecordTimeCache times;
    const ReadSummary summary =
        ReadLogFile(parser, path, [&](const FileContent& record, uint64_t lineNumber, bool isShort) {
            const auto time = times.Parse(record.szTime);
            if (!filter.Keeps(time, record.szTagName)) return;
            if (isShort)
                sink.Warning({WarningKind::ShortLine, utf8Path, lineNumber,
                              utf8Path + ":" + std::to_string(lineNumber) + ": short line"});
            ++recordsKept;
            sink.Record(record, time, lineNumber);
        });
    if (summary.status == ReadStatus::ReleaseDateMismatch)
        sink.Warning({WarningKind::ReleaseDateMismatch, utf8Path, 0, MismatchMessage(utf8Path, parser)});
    else if (summary.status == ReadStatus::NotOpened)
        sink.Warning({WarningKind::NotOpened, utf8Path, 0, "skipped " + utf8Path + ": cannot be opened"});
    sink.EndFile(path, FileSize(utf8Path));
    return summary.status == ReadStatus::Read;
}

FolderReadSummary ReadFolder(CSkarvel& parser, const std::string& folder, const RecordFilter& filter,
                             FolderReadSink& sink) {
    FolderReadSummary summary;
    if (!LoadTagTable(parser, folder))
        sink.Warning({WarningKind::NoTagTable, folder, 0,
                      folder + " holds no " + kTagTableName + ": an empty tag table is used"});
    const std::vector<LogFile> files =
        ListLogFiles(parser, filter.from.value_or(EarliestStamp()), filter.to.value_or(LatestStamp()));
    summary.filesListed = files.size();
    sink.FilesListed(files.size());
    for (const LogFile& file : files) {
        if (ReadOneFile(parser, file.path, filter, sink, summary.recordsKept)) ++summary.filesRead;
    }
    return summary;
}

}  // namespace skarvel::host
