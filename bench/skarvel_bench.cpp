// The benchmark suite: each figure of the library beside its baseline, both
// measured on the same generated data in the same run, and at the end a table
// of the ratios against their targets.
//   skarvel_bench [--quick] [--data-dir=FOLDER] [Google Benchmark options]
// The data goes into a fresh folder under FOLDER (default: $TMPDIR or /tmp)
// and is removed at the end.
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench_support.h"
#include "log_folder_generator.h"
#include "base/civil_time.h"
#include "skarvel.h"

namespace skarvel::bench {
namespace {

// One set of amounts steers a whole run: BenchData generates by it, Register takes item counts
// from it and PrintSummary prints it. The two sets below are initialized by position, so a new
// field has to be given in both at the same place.
struct Sizes {
    const char* name;
    uint64_t bigRecords;     // the long log file
    uint64_t smallRecords;   // the short one, read per record against the long one
    int tags;                // of the log files' table
    int openFiles;           // files open in the parser for the many-files figure
    uint64_t memoryBytes;    // the file read for the resident-memory figure, also archived
    uint64_t folderEntries;  // log files in the listed folder
    uint64_t inWindow;       // of them, those the window overlaps
    uint64_t tableLines;     // of the tag table that is loaded
    uint64_t checkedFiles;   // log files of 10 records each that skarvel check and read go through
};

// The file for the memory figure is 1 GiB here and 64 MiB in the quick set. Both sets keep 50,000
// short records and 500 tags, so the short file costs the same in either.
constexpr Sizes kFull = {"full", 5'000'000, 50'000, 500, 10'000, uint64_t{1} << 30, 100'000, 1'000, 1'000'000,
                         100'000};
constexpr Sizes kQuick = {"quick", 500'000, 50'000, 500, 1'000, uint64_t{64} << 20, 10'000, 100, 100'000, 10'000};
constexpr uint64_t kCheckedRecords = 10;

constexpr uint32_t kFolderStart = 1464854400;  // 2016-06-02 08:00:00 UTC, hourly files from here
constexpr uint64_t kSmallArchiveBytes = 1024;
constexpr size_t kLongLineBytes = 100'000'000;  // of the one long line of long-line/long.csv

// The generated data, in a folder of its own that goes with this object.
class BenchData {
public:
    BenchData(const std::string& base, const Sizes& sizes) : m_sizes(sizes) {
        // mkdtemp overwrites the six X's in place, so it needs a writable string, which afterwards
        // holds the folder's real path.
        std::string pattern = base + "/skarvel-bench-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a folder in " + base);
        m_root = pattern;
        Generate();
    }
    BenchData(const BenchData&) = delete;
    BenchData& operator=(const BenchData&) = delete;
    ~BenchData() {
        // With an error code remove_all reports a failed removal there instead of throwing out of
        // the destructor.
        std::error_code ignored;
        std::filesystem::remove_all(m_root, ignored);
    }

    const Sizes& sizes() const { return m_sizes; }
    std::string Path(const std::string& name) const { return m_root + "/" + name; }

    // Counts as the generator returns them, header lines included. Register takes 3 off the two
    // log counts to get records.
    uint64_t bigLines = 0, smallLines = 0, tableLines = 0;

    // The two files that the archive figure moves back and forth, and the folder each is in now.
    std::string archiveName[2];
    // 0 means archive-a and 1 archive-b. The sides outlive a call of Archive because Google
    // Benchmark may call it several times while it looks for a number of iterations, and each call
    // has to start where the last one left the file.
    int archiveSide[2] = {0, 0};
    bool largeFileArchived = false;  // the large file has joined the archive folders

    // Where the large file is now: it is read where the archive figure left it.
    std::string LargeFilePath() const {
        // Archive changes the fields used here, so callers ask for the path when they need it and
        // do not keep it.
        if (!largeFileArchived) return Path("memory/large.csv");
        return Path(archiveSide[1] == 0 ? "archive-a/" : "archive-b/") + archiveName[1];
    }

private:
    static void Progress(const char* what) { std::fprintf(stderr, "generating %s\n", what); }

    void Generate() {
        for (const char* folder : {"log", "memory", "long-line", "folder", "table", "archive-a", "archive-b", "checked"})
            if (mkdir(Path(folder).c_str(), 0755) != 0) throw std::runtime_error("cannot make folders");
        TagSet tags;
        tags.tags = m_sizes.tags;

        Progress("log files");
        WriteTagTable(Path("log/TagNameIDTable.csv"), tags);
        // One shape serves several files, and a field set for one stays set for the next: idle.csv
        // is still written with the seed of small.csv.
        LogFileShape shape;
        shape.records = m_sizes.bigRecords;
        bigLines = WriteLogFile(Path("log/big.csv"), tags, shape);
        shape.records = m_sizes.smallRecords;
        shape.seed = 2;
        smallLines = WriteLogFile(Path("log/small.csv"), tags, shape);
        // One record is enough, as HostLoop opens this file many times but reads nothing from it.
        shape.records = 1;
        WriteLogFile(Path("log/idle.csv"), tags, shape);

        Progress("the file for resident memory and archiving");
        WriteTagTable(Path("memory/TagNameIDTable.csv"), tags);
        // With no records asked for, minBytes alone decides the length.
        shape.records = 0;
        shape.minBytes = m_sizes.memoryBytes;
        shape.seed = 3;
        WriteLogFile(Path("memory/large.csv"), tags, shape);

        Progress("the file with a line of 100 MB");
        WriteTagTable(Path("long-line/TagNameIDTable.csv"), tags);
        {
            // Built in memory as a whole: the three header lines WriteLogFile also writes, then
            // two records a second apart. The first has a value of 100,000,000 letters; the short
            // one after it makes a reader go on past the long line.
            std::string text = std::string("Skarvel benchmark log\r\n") + kReleaseDate + "\r\nTime,Tag,Value\r\n";
            text += "5759F7AC," + tags.IDOf(0) + ",";
            text.append(kLongLineBytes, 'v');
            text += "\r\n5759F7AD," + tags.IDOf(1) + ",1.5\r\n";
            std::FILE* file = std::fopen(Path("long-line/long.csv").c_str(), "wb");
            const bool written = file != nullptr && std::fwrite(text.data(), 1, text.size(), file) == text.size();
            // The file is closed even when the write fell short, since written is looked at last.
            // The result of fclose counts too, because buffered bytes may fail to reach the disk
            // only then.
            if (file == nullptr || std::fclose(file) != 0 || !written) throw std::runtime_error("cannot write the long line");
        }

        Progress("the folder of log file names");
        WriteHourlyLogFileNames(Path("folder"), kFolderStart, m_sizes.folderEntries);

        Progress("the folder that the program checks and reads");
        TagSet checkedTags;
        checkedTags.tags = 50;
        WriteTagTable(Path("checked/TagNameIDTable.csv"), checkedTags);
        LogFileShape checked;
        // With 50 tags a second holds 25 records, so the ten records of a file all bear its first
        // second and lie within the hour that its name gives.
        checked.records = kCheckedRecords;
        for (uint64_t i = 0; i < m_sizes.checkedFiles; ++i) {
            const uint32_t begin = checked.startTime;
            // Another seed for each file gives each its own records, and the hour added below
            // gives each its own name.
            checked.seed = i + 1;
            WriteLogFile(Path("checked/" + LogFileName(begin, begin + 3600)), checkedTags, checked);
            checked.startTime += 3600;
        }

        Progress("the tag table");
        // One line is the release date and 500 are the tags, so a table of 1,000,000 lines takes
        // 999,499 extra ones. The subtraction is unsigned: tableLines must be larger than the
        // number of tags, or it wraps to a huge count.
        tableLines = WriteTagTable(Path("table/TagNameIDTable.csv"), tags, m_sizes.tableLines - 1 - tags.tags);

        // The small file is named for the first hour and the large one for the second. Archive
        // passes the same hours to the library and then looks for the moved file under this name,
        // so the ranges here and there have to agree.
        archiveName[0] = LogFileName(kFolderStart, kFolderStart + 3600);
        archiveName[1] = LogFileName(kFolderStart + 3600, kFolderStart + 7200);
        WriteFileOfSize(Path("archive-a/" + archiveName[0]), kSmallArchiveBytes);

        // The data written back to the disk before anything is timed: the
        // kernel writing the last gigabyte out while the first figures run
        // took up to a third off them.
        std::fprintf(stderr, "writing the data out to the disk before measuring\n");
        ::sync();
    }

    Sizes m_sizes;
    std::string m_root;
};

// Set by main once the data exists. The registered functions read it when they run, not when they
// are registered, so they may run only while that BenchData lives.
BenchData* g_data = nullptr;

// The figures of the summary, by benchmark name and counter.
struct Measured {
    // A separate flag, as 0 can be a real figure.
    double value = 0;
    bool present = false;
};
// The outer key is the name given to RegisterBenchmark, without the endings such as "/real_time"
// that the library adds for printing. Get looks figures up by that plain name.
std::map<std::string, std::map<std::string, Measured>> g_results;

// Keeps each benchmark's counters (the median when repeated) for the summary.
class CollectingReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            // A failed benchmark leaves no entry, which the summary shows as not measured.
            if (run.error_occurred) continue;
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            // Means and deviations are passed over; the median is the one aggregate kept.
            if (run.run_type == Run::RT_Aggregate && !median) continue;
            auto& counters = g_results[run.run_name.function_name];
            // A plain run is stored only if nothing is there yet, and the median replaces it.
            // Three repetitions giving 10, 14 and 12 first store 10 and end with 12.
            for (const auto& [name, counter] : run.counters)
                if (median || !counters[name].present) counters[name] = {counter.value, true};
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

// --- the host loop: GetFirstRecord, then GetNextRecord until the end ---

void HostLoop(benchmark::State& state, const std::string& file, uint64_t expectedRecords, int idleFiles) {
    // The manager, the parser and all open files are set up before the loop over state, so their
    // cost stays out of the rate.
    CSkarvelMgr* manager = CreateSkarvelMgr();
    CSkarvel* parser = manager->AddFileParser(PathText(g_data->Path("log")).c_str());
    std::vector<SkarvelFileHandle> idle;
    const std::u16string idlePath = PathText(g_data->Path("log/idle.csv"));
    // For 10,000 open files Register asks for 9,999 idle ones; the file that is read makes up the
    // number.
    for (int i = 0; i < idleFiles; ++i) idle.push_back(parser->OpenFile(idlePath.c_str()));
    // Opened last: a table searched from its oldest entry finds it last.
    SkarvelFileHandle handle = parser->OpenFile(PathText(file).c_str());
    if (handle == nullptr || (!idle.empty() && idle.back() == nullptr)) {
        state.SkipWithError("cannot open the log files (too few file descriptors?)");
        DestroySkarvelMgr();
        return;
    }
    FileContent record;
    uint64_t records = 0;
    for (auto _ : state) {
        // Every iteration goes through the whole file again, from GetFirstRecord on.
        uint64_t read = 0;
        for (int32_t rc = parser->GetFirstRecord(handle, record); rc == SKARVEL_OK;
             rc = parser->GetNextRecord(handle, record))
            ++read;
        // Makes the record count as used, so that the optimizer cannot drop the work of filling
        // it.
        benchmark::DoNotOptimize(record);
        // Any code other than SKARVEL_OK ends the loop, an error as well as the end of the file.
        // Comparing the count tells them apart, so that a partial read is not reported as a rate.
        if (read != expectedRecords) {
            state.SkipWithError("the loop ended before the end of the file");
            break;
        }
        records += read;
    }
    // The library divides a kIsRate counter by the elapsed time: two passes over 5,000,000 records
    // in one second give 10,000,000. Register chooses UseRealTime, so this is wall time.
    state.counters["rate"] = benchmark::Counter(static_cast<double>(records), benchmark::Counter::kIsRate);
    DestroySkarvelMgr();
}

// --- other programs on the same data ---

void ProgramRate(benchmark::State& state, const std::vector<std::string>& argv, uint64_t items) {
    // Starting the process is timed together with its work. That work is not in this process's CPU
    // time, so the benchmarks using this function need UseRealTime.
    for (auto _ : state)
        if (RunQuietly(argv) != 0) {
            // After SkipWithError the loop has to be left by hand, as the call itself does not
            // stop it.
            state.SkipWithError(("cannot run " + argv[0]).c_str());
            break;
        }
    // items is what one run goes through according to the caller. The program's output is
    // discarded, so nothing here confirms the number.
    state.counters["rate"] = benchmark::Counter(static_cast<double>(items * state.iterations()),
                                                benchmark::Counter::kIsRate);
}

// --- the skarvel program reading the long file into a file ---

void ProgramReadToFile(benchmark::State& state, const std::string& file, const char* format, uint64_t records) {
    // The format names both the option's value and the file's ending, so CSV and JSON Lines go to
    // separate files.
    const std::string output = g_data->Path(std::string("read-output.") + format);
    for (auto _ : state) {
        if (RunQuietly({SKARVEL_PROGRAM, "read", file, "--format", format, "-o", output}) != 0) {
            state.SkipWithError("skarvel read failed");
            break;
        }
        // Each run writes a new file rather than replace the last one's.
        state.PauseTiming();
        std::filesystem::remove(output);
        state.ResumeTiming();
    }
    state.counters["rate"] = benchmark::Counter(static_cast<double>(records * state.iterations()),
                                                benchmark::Counter::kIsRate);
}

// --- resident memory while reading a large file, in a process of its own ---

void ResidentMemory(benchmark::State& state, bool longLine) {
    // The figures come from skarvel_read_log, because this process has itself held the 100 MB line
    // while generating and its own peak would be mixed with that. The values of the last iteration
    // are the ones reported; Register asks for just one.
    int64_t afterOpen = 0, peak = 0;
    bool fromOpen = false;
    for (auto _ : state) {
        const std::string output =
            longLine ? RunCapturing({ProgramFolder() + "/skarvel_read_log", g_data->Path("long-line"),
                                     g_data->Path("long-line/long.csv")})
                     : RunCapturing({ProgramFolder() + "/skarvel_read_log", g_data->Path("memory"), g_data->LargeFilePath()});
        unsigned long long records = 0;
        long long open = 0, high = 0;
        char counted[16] = "";
        // The format has to follow the lines that skarvel_read_log prints, in their order. %*u
        // reads the checksum without storing it, so a full match counts four values and not five,
        // and %15s leaves room for the closing null in counted. Zero records are refused as well,
        // since a run that read nothing would show a flattering growth.
        if (std::sscanf(output.c_str(),
                        "records %llu\nchecksum %*u\nresident_after_open_kib %lld\npeak_resident_kib %lld\n"
                        "peak_counted_from %15s",
                        &records, &open, &high, counted) != 4 ||
            records == 0) {
            state.SkipWithError("unexpected output of skarvel_read_log");
            return;
        }
        afterOpen = open;
        peak = high;
        fromOpen = std::strcmp(counted, "open") == 0;
    }
    state.counters["open_MiB"] = static_cast<double>(afterOpen) / 1024;
    state.counters["peak_MiB"] = static_cast<double>(peak) / 1024;
    // What reading added on top of the opened file: 3,072 KiB after opening and 5,120 KiB at the
    // peak give 2 MiB. PrintSummary holds this number against its target.
    state.counters["growth_MiB"] = static_cast<double>(peak - afterOpen) / 1024;
    // The label warns that the peak may then stem from before the file was opened.
    if (!fromOpen) state.SetLabel("peak counted from the process's start");
}

// --- listing a folder by time ---

void Enumerate(benchmark::State& state) {
    CSkarvelMgr* manager = CreateSkarvelMgr();
    CSkarvel* parser = manager->AddFileParser(PathText(g_data->Path("folder")).c_str());
    // Half an hour into the first file of the window to half an hour into its last.
    const uint64_t first = (g_data->sizes().folderEntries - g_data->sizes().inWindow) / 2;
    // Gives the middle of an hour, 1,800 seconds in. Both ends thus stay clear of the moments
    // where one file ends and the next begins, and the expected count does not hang on whether a
    // range includes its end.
    auto at = [](uint64_t hour) {
        const CivilTime t = CivilFromSeconds(kFolderStart + static_cast<int64_t>(hour * 3600 + 1800));
        SkarvelSystemTime st{};
        st.wYear = static_cast<uint16_t>(t.year);
        st.wMonth = static_cast<uint16_t>(t.month);
        st.wDay = static_cast<uint16_t>(t.day);
        st.wHour = static_cast<uint16_t>(t.hour);
        st.wMinute = static_cast<uint16_t>(t.minute);
        st.wSecond = static_cast<uint16_t>(t.second);
        return st;
    };
    TimeInterval window{at(first), at(first + g_data->sizes().inWindow - 1)};
    // Created once, before the timing; each iteration lists the same window from its first path
    // again.
    CEnumLogFile* files = parser->CreateEnumLogFile(window);
    uint64_t entries = 0;
    for (auto _ : state) {
        uint64_t listed = 0;
        for (const char16_t* path = files->GetFirstFilePath(); path != nullptr; path = files->GetNextFilePath())
            ++listed;
        // A wrong number of paths fails the benchmark, so a fast but incomplete listing gets no
        // rate.
        if (listed != g_data->sizes().inWindow) {
            state.SkipWithError("the window listed another number of files");
            break;
        }
        // Counts all entries of the folder and not the ones listed, because the rate of find, its
        // baseline, is taken over the same number.
        entries += g_data->sizes().folderEntries;
    }
    state.counters["rate"] = benchmark::Counter(static_cast<double>(entries), benchmark::Counter::kIsRate);
    DestroySkarvelMgr();
}

// --- loading a tag table ---

void LoadTable(benchmark::State& state) {
    CSkarvelMgr* manager = CreateSkarvelMgr();
    const std::u16string folder = PathText(g_data->Path("table"));
    const std::u16string table = PathText(g_data->Path("table/TagNameIDTable.csv"));
    for (auto _ : state) {
        // Each load into a new parser, as a host's first load is: nothing is held from before.
        state.PauseTiming();
        CSkarvel* parser = manager->AddFileParser(folder.c_str());
        state.ResumeTiming();
        // The one call that is timed. Adding and removing the parser happen while the clock is
        // paused.
        const int32_t rc = parser->UpdateDeviceTagIDTableParser(table.c_str());
        state.PauseTiming();
        // Removed before rc is looked at, so a failed load leaves no parser behind either.
        manager->RemoveFileParser(parser);
        state.ResumeTiming();
        if (rc != SKARVEL_OK) {
            state.SkipWithError("cannot load the table");
            break;
        }
    }
    state.counters["rate"] = benchmark::Counter(static_cast<double>(g_data->tableLines * state.iterations()),
                                                benchmark::Counter::kIsRate);
    DestroySkarvelMgr();
}

// --- archiving: each iteration moves the file into the other of two folders ---

void Archive(benchmark::State& state, int which) {
    CSkarvelMgr* manager = CreateSkarvelMgr();
    // The move happens once however often this function is called, as the flag lives in g_data.
    // Both folders lie under the same root, so a rename is enough and no data is copied. From here
    // on LargeFilePath answers with an archive folder.
    if (which == 1 && !g_data->largeFileArchived) {
        // The large file joins the archive folders before its first move.
        std::filesystem::rename(g_data->Path("memory/large.csv"), g_data->Path("archive-a/" + g_data->archiveName[1]));
        g_data->largeFileArchived = true;
    }
    const std::string folders[2] = {g_data->Path("archive-a"), g_data->Path("archive-b")};
    // The same hour that archiveName was made from: 08:00 to 09:00 for the small file, 09:00 to
    // 10:00 for the large one.
    const uint32_t begin = kFolderStart + 3600 * static_cast<uint32_t>(which);
    for (auto _ : state) {
        // A reference, so that the change of side below is kept for the next iteration and the
        // next call.
        int& side = g_data->archiveSide[which];
        const std::u16string source = PathText(folders[side] + "/" + g_data->archiveName[which]);
        const std::u16string target = PathText(folders[1 - side]);
        const char16_t* moved = manager->CreateLogFileByTimeStamp(target.c_str(), source.c_str(), begin, begin + 3600);
        if (moved == nullptr || *moved == u'\0') {
            state.SkipWithError("the file was not moved");
            break;
        }
        // Changed only after a successful move, so the side keeps telling where the file really
        // is.
        side = 1 - side;
    }
    // A rate turned upside down gives seconds per move: 1,000 moves in 0.05 s are 20,000 a second,
    // inverted 0.00005 s. PrintSummary multiplies by a million to show 50.0 us.
    state.counters["seconds"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    DestroySkarvelMgr();
}

// The names are also the keys that PrintSummary passes to Get; a name changed here alone turns its
// row into "not measured". Unless told otherwise the library runs the benchmarks in the order they
// are registered, and they share the data folder and its disk, so a new one needs a considered
// place.
void Register() {
    using benchmark::RegisterBenchmark;
    // The lambdas run after this function has returned. Capturing with [=] copies the Sizes this
    // reference stands for, and the strings and counts below, so nothing in them points to a local
    // that is gone.
    const Sizes& sizes = g_data->sizes();
    const std::string big = g_data->Path("log/big.csv");
    const std::string small = g_data->Path("log/small.csv");
    // Less the three header lines, as the host loop counts records while wc counts every line.
    const uint64_t bigRecords = g_data->bigLines - 3;
    const uint64_t smallRecords = g_data->smallLines - 3;
    auto ms = benchmark::kMillisecond;

    RegisterBenchmark("wc-l/long-file", [=](benchmark::State& s) { ProgramRate(s, {"wc", "-l", big}, g_data->bigLines); })
        ->UseRealTime()->Unit(ms);
    RegisterBenchmark("host-loop/long-file", [=](benchmark::State& s) { HostLoop(s, big, bigRecords, 0); })
        ->UseRealTime()->Unit(ms);
    // One fewer than openFiles, because HostLoop opens the file it reads in addition to the idle
    // ones.
    RegisterBenchmark("host-loop/long-file/many-open",
                      [=](benchmark::State& s) { HostLoop(s, big, bigRecords, sizes.openFiles - 1); })
        ->UseRealTime()->Unit(ms);
    RegisterBenchmark("host-loop/short-file", [=](benchmark::State& s) { HostLoop(s, small, smallRecords, 0); })
        ->UseRealTime()->Unit(ms);
    // The program over the same file, after the host loop's figures: the
    // hundreds of megabytes it writes are still being written back to the disk
    // for a while after each run, which slows whatever runs next.
    for (const char* format : {"csv", "jsonl"})
        RegisterBenchmark((std::string("program/read-long-file/") + format).c_str(), [=](benchmark::State& s) {
            ProgramReadToFile(s, big, format, bigRecords);
        })->UseRealTime()->Unit(ms);
    // Fixed at one iteration: the figure is memory and not time, and the library would otherwise
    // repeat the run to fill its minimum time.
    RegisterBenchmark("resident-memory/large-file", [](benchmark::State& s) { ResidentMemory(s, false); })
        ->UseRealTime()->Unit(ms)->Iterations(1);
    RegisterBenchmark("resident-memory/long-line", [](benchmark::State& s) { ResidentMemory(s, true); })
        ->UseRealTime()->Unit(ms)->Iterations(1);
    RegisterBenchmark("find/folder", [=](benchmark::State& s) {
        // No shell takes part, so the pattern reaches find as written and needs no quoting.
        ProgramRate(s, {"find", g_data->Path("folder"), "-maxdepth", "1", "-name", "*.csv"}, sizes.folderEntries);
    })->UseRealTime()->Unit(ms);
    RegisterBenchmark("enumerate/folder", Enumerate)->UseRealTime()->Unit(ms);
    RegisterBenchmark("wc-l/tag-table", [=](benchmark::State& s) {
        ProgramRate(s, {"wc", "-l", g_data->Path("table/TagNameIDTable.csv")}, g_data->tableLines);
    })->UseRealTime()->Unit(ms);
    RegisterBenchmark("load/tag-table", LoadTable)->UseRealTime()->Unit(ms);
    // The skarvel program over a folder of many small files: check reads every
    // file as read does, and looks at each line once more.
    const std::string checked = g_data->Path("checked");
    // Reading the same folder is the baseline of the check below; both count files, so their rates
    // can be divided.
    RegisterBenchmark("program/read-folder", [=](benchmark::State& s) {
        ProgramRate(s, {SKARVEL_PROGRAM, "read", checked}, sizes.checkedFiles);
    })->UseRealTime()->Unit(ms);
    RegisterBenchmark("program/check-folder", [=](benchmark::State& s) {
        ProgramRate(s, {SKARVEL_PROGRAM, "check", checked}, sizes.checkedFiles);
    })->UseRealTime()->Unit(ms);
    // In microseconds, unlike the others, to suit the time of a single move.
    RegisterBenchmark("archive/small-file", [](benchmark::State& s) { Archive(s, 0); })->UseRealTime()->Unit(benchmark::kMicrosecond);
    RegisterBenchmark("archive/large-file", [](benchmark::State& s) { Archive(s, 1); })->UseRealTime()->Unit(benchmark::kMicrosecond);
}

// --- the summary ---

double Get(const std::string& benchmark, const std::string& counter) {
    // Looks up with find, as operator[] would add an empty entry for a name that was filtered out.
    // The -1 returned for it means "not measured" in the rest of the summary: Rate puts it into
    // words and ratio passes it on.
    const auto found = g_results.find(benchmark);
    if (found == g_results.end()) return -1;
    const auto value = found->second.find(counter);
    return value == found->second.end() || !value->second.present ? -1 : value->second.value;
}

std::string Rate(double perSecond, const char* unit) {
    char text[64];
    if (perSecond < 0) return "not measured";
    // For example 25,300,000 records a second become "25.30 M records/s".
    std::snprintf(text, sizeof text, "%.2f M %s/s", perSecond / 1e6, unit);
    return text;
}

void PrintSummary(const Sizes& sizes) {
    // A negative ratio marks a row that was not measured. In the two rows on peak memory this
    // field holds a growth in MiB instead of a quotient, and target is in the same unit.
    struct Row {
        std::string figure, measured, baseline;
        double ratio;
        bool higherIsBetter;
        double target;
    };
    const double loop = Get("host-loop/long-file", "rate");
    const double wc = Get("wc-l/long-file", "rate");
    const double many = Get("host-loop/long-file/many-open", "rate");
    const double shortLoop = Get("host-loop/short-file", "rate");
    const double growth = Get("resident-memory/large-file", "growth_MiB");
    const double open = Get("resident-memory/large-file", "open_MiB");
    const double lineGrowth = Get("resident-memory/long-line", "growth_MiB");
    const double enumerate = Get("enumerate/folder", "rate");
    const double find = Get("find/folder", "rate");
    const double load = Get("load/tag-table", "rate");
    const double wcTable = Get("wc-l/tag-table", "rate");
    const double bigMove = Get("archive/large-file", "seconds");
    const double smallMove = Get("archive/small-file", "seconds");
    const double checkRate = Get("program/check-folder", "rate");
    const double readRate = Get("program/read-folder", "rate");
    const double readCsv = Get("program/read-long-file/csv", "rate");
    const double readJson = Get("program/read-long-file/jsonl", "rate");
    // Gives -1 when either side is missing, and also when the baseline is 0, so that nothing is
    // divided by zero.
    auto ratio = [](double a, double b) { return a < 0 || b <= 0 ? -1.0 : a / b; };
    char text[7][96];
    std::snprintf(text[6], sizeof text[6], "%.2f MiB more", lineGrowth);
    // Files divided by files a second give the seconds for the whole folder: 10,000 files at 5,000
    // a second take 2.00 s.
    std::snprintf(text[4], sizeof text[4], "%.2f s", checkRate > 0 ? static_cast<double>(sizes.checkedFiles) / checkRate : -1.0);
    std::snprintf(text[5], sizeof text[5], "read: %.2f s", readRate > 0 ? static_cast<double>(sizes.checkedFiles) / readRate : -1.0);
    std::snprintf(text[0], sizeof text[0], "%.2f MiB more", growth);
    std::snprintf(text[1], sizeof text[1], "%.2f MiB after opening", open);
    std::snprintf(text[2], sizeof text[2], "%.1f us", bigMove * 1e6);
    std::snprintf(text[3], sizeof text[3], "%.1f us", smallMove * 1e6);
    // The text buffers must be filled before this point, as the rows copy them. The last row
    // compares times but divides rates, so the two change places: reading 8,000 files a second and
    // checking 5,000 means the check takes 1.6 times as long, within its target of 2.
    const Row rows[] = {
        {"records/s, host loop, long file", Rate(loop, "records"), "wc -l: " + Rate(wc, "lines"), ratio(loop, wc), true, 0.20},
        {"the same, " + std::to_string(sizes.openFiles) + " files open", Rate(many, "records"), "one file open", ratio(many, loop), true, 0.9},
        {"the same, short file, per record", Rate(shortLoop, "records"), "long file", ratio(shortLoop, loop), true, 0.9},
        {"records/s, skarvel read -o, CSV", Rate(readCsv, "records"), "host loop: " + Rate(loop, "records"), ratio(readCsv, loop), true, 0.5},
        {"the same, JSON Lines", Rate(readJson, "records"), "host loop", ratio(readJson, loop), true, 0.5},
        {"peak resident memory, large file", growth < 0 ? "not measured" : text[0], text[1], growth, false, 16},
        {"peak resident memory, 100 MB line", lineGrowth < 0 ? "not measured" : text[6], text[1], lineGrowth, false, 2},
        {"entries/s, enumerator", Rate(enumerate, "entries"), "find: " + Rate(find, "entries"), ratio(enumerate, find), true, 0.5},
        {"lines/s, tag table load", Rate(load, "lines"), "wc -l: " + Rate(wcTable, "lines"), ratio(load, wcTable), true, 0.15},
        {"seconds to archive the large file", text[2], "small file: " + std::string(text[3]), ratio(bigMove, smallMove), false, 2},
        {"seconds, check of " + std::to_string(sizes.checkedFiles) + " files", text[4], text[5], ratio(readRate, checkRate), false, 2},
    };
    // Shifting right by 20 turns bytes into MiB: 1 << 30 bytes are shown as 1024.
    std::printf("\nSummary (%s sizes: long file %" PRIu64 " records, short %" PRIu64 ", %d tags, large file %" PRIu64
                " MiB, folder %" PRIu64 " entries, table %" PRIu64 " lines; %ld cores)\n",
                sizes.name, sizes.bigRecords, sizes.smallRecords, sizes.tags, sizes.memoryBytes >> 20,
                sizes.folderEntries, sizes.tableLines, sysconf(_SC_NPROCESSORS_ONLN));
    std::printf("%-38s %-22s %-30s %9s %9s  %s\n", "figure", "measured", "baseline", "ratio", "target", "");
    for (const Row& row : rows) {
        const bool measured = row.ratio >= 0;
        // A figure exactly on its target counts as met, whether the target is a lower or an upper
        // bound.
        const bool met = measured && (row.higherIsBetter ? row.ratio >= row.target : row.ratio <= row.target);
        char ratioText[32], targetText[32];
        // The row's title chooses the format: one that begins with "peak" is shown in MiB, here
        // and in the target below, so rewording such a title changes how its numbers print.
        std::snprintf(ratioText, sizeof ratioText, row.figure.rfind("peak", 0) == 0 ? "%.2f MiB" : "%.3f", row.ratio);
        std::snprintf(targetText, sizeof targetText, "%s %g%s", row.higherIsBetter ? ">=" : "<=", row.target,
                      row.figure.rfind("peak", 0) == 0 ? " MiB" : "");
        std::printf("%-38s %-22s %-30s %9s %9s  %s\n", row.figure.c_str(), row.measured.c_str(), row.baseline.c_str(),
                    measured ? ratioText : "-", targetText, !measured ? "not measured" : met ? "met" : "MISSED");
    }
}

// Raises the soft limit on open files as far as the hard limit allows. The 64 extra leave room for
// descriptors other than the logs: 10,000 wanted files ask for 10,064. Falling short is not
// reported here; HostLoop fails its benchmark when the files cannot be opened.
void RaiseFileLimit(int wanted) {
    rlimit limit;
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
    const auto needed = static_cast<rlim_t>(wanted + 64);
    // A limit that is already high enough is left alone and never lowered.
    if (limit.rlim_cur >= needed) return;
    limit.rlim_cur = limit.rlim_max == RLIM_INFINITY || limit.rlim_max >= needed ? needed : limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
}

}  // namespace
}  // namespace skarvel::bench

int main(int argc, char** argv) {
    using namespace skarvel::bench;
    const Sizes* sizes = &kFull;
    const char* tmp = getenv("TMPDIR");
    // A TMPDIR that is set but empty counts as not set.
    std::string base = tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
    // Our own options go; the rest is Google Benchmark's.
    int kept = 1;
    // Arguments that are not ours move down over the ones taken out: "--quick
    // --benchmark_list_tests" leaves the second at index 1 and kept at 2. Initialize has to see
    // the shortened list, or it would leave our options over as unrecognized.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--quick") == 0)
            sizes = &kQuick;
        else if (std::strncmp(argv[i], "--data-dir=", 11) == 0)
            base = argv[i] + 11;
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    benchmark::Initialize(&argc, argv);
    // Comes before any data is generated, so a mistyped option ends the program at once instead of
    // after gigabytes of writing.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
    RaiseFileLimit(sizes->openFiles);
    try {
        // Lives inside the try block, so the folder is removed at its end and also when something
        // later in the block throws.
        BenchData data(base, *sizes);
        g_data = &data;
        // Warm the page cache, so that every figure and baseline reads from memory.
        for (const char* file : {"log/big.csv", "log/small.csv", "memory/large.csv", "table/TagNameIDTable.csv"})
            RunQuietly({"cat", data.Path(file)});
        // Needs g_data to be set, as it reads the sizes, paths and line counts.
        Register();
        CollectingReporter reporter;
        benchmark::RunSpecifiedBenchmarks(&reporter);
        // Has to follow the run, since the reporter fills g_results as the benchmarks finish.
        PrintSummary(*sizes);
        // The data is destroyed at the end of this block, so the pointer to it is given up first.
        g_data = nullptr;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "skarvel_bench: %s\n", error.what());
        return 1;
    }
    benchmark::Shutdown();
    return 0;
}
