// Records written out: CSV with a header row (fields quoted as RFC 4180 says,
// lines ending in "\n"), TSV with a header row (tab, line feed, carriage return
// and backslash escaped as \t, \n, \r and \\, so that every record is one line
// of tab-separated fields) or JSON Lines, one object per record; the columns
// chosen and in the order chosen; the time as ISO 8601 or as the library's text.
#pragma once

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "record_batch.h"
#include "skarvel.h"
#include "time_text.h"

namespace skarvel::host {

enum class RecordFormat { Csv, Tsv, JsonLines };
enum class Column { Folder, File, Time, Tag, Value };
enum class TimeForm { Iso, Library };

// How the lines of the output block that a record goes into are asked for
// ahead of its stores: for writing (prefetchw, where the processor has it),
// as for reading, or not at all.
enum class Prefetch { Write, Read, None };

// The way this processor takes, found once: Write where it has prefetchw, else
// Read. SKARVEL_PREFETCH=write|read|none in the environment asks for one (write,
// on a processor without it, gives Read).
Prefetch ChosenPrefetch();
const char* PrefetchName(Prefetch prefetch);

// The name of a column in a header row, a JSON object and --columns.
const char* ColumnName(Column column);
std::optional<Column> ColumnNamed(std::string_view name);

// A field quoted when it holds a comma, a double quote or a line break, with
// each double quote doubled.
void AppendCsvField(std::string& line, std::string_view field);
void AppendCsvField(std::string& line, std::u16string_view field);

// A TSV field: tab, line feed, carriage return and backslash as \t, \n, \r, \\.
void AppendTsvField(std::string& line, std::string_view field);

// A JSON string of a UTF-16 text; a lone surrogate (a byte of a file name that
// is not UTF-8) is written as its \u escape.
void AppendJsonString(std::string& line, std::u16string_view text);

// A write to the output that failed; what() is the system's reason.
class OutputError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Writes all of data to out; throws OutputError with the system's reason when
// the stream takes less.
void WriteAll(std::FILE* out, std::string_view data);
// Flushes a stream; throws OutputError with the system's reason on failure.
void FlushOutput(std::FILE* out);
// Writes all of data to out's file past its buffer, after what the buffer
// holds (the stream is flushed first), so that it reaches the system in one
// call; throws OutputError with the system's reason. Where the system has no
// such call, WriteAll and FlushOutput.
void WriteThrough(std::FILE* out, std::string_view data);

struct RecordShape {
    RecordFormat format = RecordFormat::Csv;
    std::vector<Column> columns;
    bool header = true;  // CSV and TSV
    TimeForm time = TimeForm::Iso;
};

class BlockOutput;
struct RecordBatch;
struct EncoderSide;
template <typename Item>
class Stage;

// Writes records to an output. Into a terminal each record goes out as it is
// written. Anywhere else the records go in batches to a thread that puts them
// in the output's form into large blocks, and the blocks to a thread that
// writes them, while the next records are read; both keep the order. A write
// that fails is reported (OutputError) by the next call that hands a batch
// over, by Sync and by Finish. A record's time is written as a time when its
// text is one, else as the text it is.
class RecordWriter final : public RecordTextBatch {
public:
    // Puts the header row first when the shape has one. newFile: out is an
    // empty regular file made for this output alone, so that its room on the
    // disk may be taken ahead of the writes (past its end: its size stays
    // that of what was written) and what is left of it is given back by Finish.
    RecordWriter(std::FILE* out, RecordShape shape, bool newFile = false);
    RecordWriter(const RecordWriter&) = delete;
    RecordWriter& operator=(const RecordWriter&) = delete;
    // Writes what is left, as Finish does, unless a write failed.
    ~RecordWriter();

    // The folder and the file of the records that follow; a file is set
    // before its records.
    void SetFolder(std::string_view folder);
    void SetFile(std::u16string_view file);
    void Write(const FileContent& record);
    // Where a reading may Add records instead of calling Write for each: not
    // into a terminal, where each record goes out as it comes.
    RecordTextBatch* TextBatch() { return m_bEachRecord ? nullptr : this; }
    // Called each time a batch is handed over, on the reading's thread.
    void OnBatch(std::function<void()> batchDone) { m_batchDone = std::move(batchDone); }
    // A file is done: the records so far go out when none went out for a
    // while, so that a slow reading shows its records as it goes.
    void FileDone();
    // Waits until all that was handed over is written, so that what follows
    // (a warning) comes after the failure of an earlier write, never before.
    void Sync();
    // Writes all that is left and waits for it.
    void Finish();

private:
    char16_t* Room(size_t units);
    void MakeRoom(size_t units) override;
    // The reading's entries gather in a stage of a few cache lines, which go
    // into the batch a run of whole lines at a time, past this core's cache.
    // The batch's units so far, the stage's included.
    size_t Pending() const;
    void SetEnd();
    // Starts the batch afresh.
    void ResetBatch();
    // The stage's whole lines into the batch.
    void FlushLines();
    // All of the stage into the batch, its units counted.
    void FlushAll();
    void PutFields();
    void HandOverBatch(bool last);
    void SetPieces(std::string_view folderField, std::string_view fileField);
    // On the encoder's thread, or on this one when that has none.
    void Encode(RecordBatch& batch);
    // The encoding of a batch in the form F; Usual: the record's texts are
    // time, tag and value in this order.
    template <RecordFormat F, bool Usual, Prefetch P>
    void EncodeAs(RecordBatch& batch);
    using Encoding = void (RecordWriter::*)(RecordBatch&);
    template <RecordFormat F, Prefetch P>
    static Encoding EncodingFor(bool usual);
    // On the encoder's side: whether a record's time text is a time.
    static bool IsTime(EncoderSide& side, const char16_t* text, size_t length);
    // Whether a time text is the one the usual record's prefix was made with.
    static bool SameTime(const EncoderSide& side, const char16_t* text, size_t length);
    // The usual record's prefix made again with a time text.
    template <RecordFormat F>
    static void NewTime(EncoderSide& side, const char16_t* text, size_t length);

    std::unique_ptr<BlockOutput> m_pOutput;
    bool m_bEachRecord;
    RecordShape m_shape;
    // Before each column, what separates it from the one before (with its key
    // in JSON Lines); after the last, what ends the record.
    std::vector<std::string> m_vecBefore;
    std::string m_strEnd;

    // The reading's side: the folder and the file in the output's form, once
    // per file, the batch being filled and the stage.
    std::string m_strFolderField;
    std::string m_strFileField;
    std::unique_ptr<RecordBatch> m_pBatch;
    std::vector<char16_t> m_vecStage;
    char16_t* m_stage = nullptr;  // its first cache line; m_stage[0] is unit m_flushed of the batch
    size_t m_stageUnits = 0;
    size_t m_flushed = 0;  // the batch's units written, whole lines
    std::function<void()> m_batchDone;
    std::chrono::steady_clock::time_point m_lastHandOver = std::chrono::steady_clock::now();

    // The encoder's side, apart from the reading's.
    std::unique_ptr<EncoderSide> m_pEncoderSide;
    std::unique_ptr<Stage<RecordBatch>> m_pEncoder;
    Encoding m_encode = nullptr;
};

}  // namespace skarvel::host
