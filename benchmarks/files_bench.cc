// The field walk over large files: one 64 MB field (plain and quoted), and 64 MB of short
// fields. Reading the file into memory is left out of the time; the figure is the walk's.

#include <benchmark/benchmark.h>

#include <string>

#include "console/disk/disk.h"
#include "menufiles/fields.h"
#include "test_support.h"

namespace modemenu {
namespace {

constexpr std::size_t kFileBytes = 64u << 20;

// A fresh current directory holding the three files, made once for all the benchmarks.
void ensureFiles() {
  static test::TempDir dir;
  static const bool written = [] {
    // Letters with a blank now and then, as a long description holds them.
    std::string field(kFileBytes, 'D');
    for (std::size_t at = 9; at < field.size(); at += 10) field[at] = ' ';
    dir.write("LONG.DAT", field + "\r\n");
    dir.write("QUOTED.DAT", "\"" + field + "\"\r\n");
    std::string shortFields;
    shortFields.reserve(kFileBytes);
    while (shortFields.size() < kFileBytes) shortFields += "MODE1,A SHORT TEXT\r\n";
    dir.write("SHORT.DAT", shortFields);
    return true;
  }();
  benchmark::DoNotOptimize(written);
}

// Reads every field of `name` once per iteration.
void readAllFields(benchmark::State& state, const char* name) {
  ensureFiles();
  std::size_t fields = 0;
  std::size_t bytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    FieldReader reader(Disk().read(name));
    state.ResumeTiming();
    while (const std::optional<std::string> field = reader.next()) {
      bytes += field->size();
      ++fields;
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFileBytes));
  state.counters["fields"] = static_cast<double>(fields) / static_cast<double>(state.iterations());
  benchmark::DoNotOptimize(bytes);
}

void BM_ReadOneLongField(benchmark::State& state) {
  readAllFields(state, "LONG.DAT");
}
BENCHMARK(BM_ReadOneLongField)->Unit(benchmark::kMillisecond);

void BM_ReadOneLongQuotedField(benchmark::State& state) {
  readAllFields(state, "QUOTED.DAT");
}
BENCHMARK(BM_ReadOneLongQuotedField)->Unit(benchmark::kMillisecond);

void BM_ReadManyShortFields(benchmark::State& state) {
  readAllFields(state, "SHORT.DAT");
}
BENCHMARK(BM_ReadManyShortFields)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace modemenu
