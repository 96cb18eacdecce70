#include "folder_reader.h"

#include <algorithm>

#include "text_codec.h"

namespace skarvel::host {
namespace {

std::string MismatchMessage(const std::string& path, CSkarvel& parser) {
    return "skipped " + path + ": written against the tag table of " + ReadFileLine(path, 2) +
           ", the folder's table is of " + ToUtf8(parser.GetTableReleaseDate());
}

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
    uint64_t lastKeptLine = 0;
    const ReadSummary summary =
        ReadLogFile(parser, path, [&](const FileContent& record, uint64_t lineNumber, bool isShort) {
            const auto time = ParseRecordTime(record.szTime);
            if (!filter.Keeps(time, record.szTagName)) return;
            if (isShort)
                sink.Warning({WarningKind::ShortLine, utf8Path, lineNumber,
                              utf8Path + ":" + std::to_string(lineNumber) + ": short line"});
            ++recordsKept;
            lastKeptLine = lineNumber;
            sink.Record(record, time, lineNumber);
        });
    const uint64_t lastLine = summary.lastLineWithoutEnd;
    const std::string at = utf8Path + ":" + std::to_string(lastLine);
    if (summary.status == ReadStatus::ReleaseDateMismatch)
        sink.Warning({WarningKind::ReleaseDateMismatch, utf8Path, 0, MismatchMessage(utf8Path, parser)});
    else if (summary.status == ReadStatus::NotOpened)
        sink.Warning({WarningKind::NotOpened, utf8Path, 0, "skipped " + utf8Path + ": cannot be opened"});
    else if (summary.status == ReadStatus::Missing)
        sink.Warning({WarningKind::Missing, utf8Path, 0, "skipped " + utf8Path + ": no longer exists"});
    else if (summary.status == ReadStatus::LinkLeadsNowhere)
        sink.Warning({WarningKind::Missing, utf8Path, 0,
                      "skipped " + utf8Path + ": a symbolic link to a file that does not exist"});
    else if (lastLine != 0 && !summary.lastLineRead)
        sink.Warning({WarningKind::LastLineNotRead, utf8Path, lastLine,
                      at + ": last line not read: it had no line end yet and the file was still changing"});
    else if (lastLine != 0 && lastKeptLine == lastLine)
        sink.Warning({WarningKind::LastLineWithoutEnd, utf8Path, lastLine,
                      at + ": the last line has no line end; it is read as it stands, which is part of a "
                           "line if the file is still being written"});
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
