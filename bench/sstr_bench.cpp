// Interning speed: SStrNew against insertion into std::unordered_set<std::string>,
// on 10^6 short strings drawn from a vocabulary the size of a game's scripts, and
// on all-distinct strings, where the bucket rule (first byte + length) keeps
// every chain long.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <unordered_set>
#include <vector>

#include "bench_lua.h"
#include "script/sstr.h"

namespace {

// Times interning the same word list into the SStr table and into a standard set, through two
// routes that share Words. The registered benchmarks time only the insertions and pause for the
// clean-up, while the count mode in main runs whole rounds, freeing included, a requested number
// of times. The generator's seed is fixed, so both sides and repeated runs get identical input.
// Each SStr round goes from SStrInit through SStrNew and SStrFree to SStrUnInit, so no round finds
// strings left by the one before.
std::vector<std::string> Words(size_t count, size_t vocabulary) {
  std::mt19937 rng(7);
  static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ_@0123456789";
  std::vector<std::string> vocab;
  std::unordered_set<std::string> seen;
  while (vocab.size() < vocabulary) {
    std::string w(3 + rng() % 10, ' ');
    // The subtraction leaves out the literal's terminating NUL, so a word holds only the 64 listed
    // characters.
    for (char &c : w) c = letters[rng() % (sizeof(letters) - 1)];
    // A repeated draw is dropped and the loop tries again, so vocab ends with exactly vocabulary
    // different words of 3 to 12 characters.
    if (seen.insert(w).second) vocab.push_back(w);
  }
  std::vector<std::string> words;
  words.reserve(count);
  // Equal sizes take each word once, in order, which gives the all-distinct input; otherwise words
  // repeat at random, about 100 times each for 1,000,000 from 10,000.
  for (size_t i = 0; i < count; i++) words.push_back(vocab[count == vocabulary ? i : rng() % vocabulary]);
  return words;
}

// One interning run of words into SStrNew, every string freed again; and the same with the set.
void SStrRound(const std::vector<std::string> &words, std::vector<SSTR *> &made, bool release) {
  SStrInit();
  for (size_t i = 0; i < words.size(); i++)
    made[i] = SStrNew(const_cast<char *>(words[i].data()), (i32)words[i].size(), 1);
  benchmark::DoNotOptimize(made.data());
  if (!release) return;
  // made has one entry for each SStrNew call, so a word interned 100 times is also freed 100
  // times. It must be as long as words, since this loop covers the whole array.
  for (SSTR *s : made) SStrFree(s);
  SStrUnInit();
}

void SetRound(const std::vector<std::string> &words) {
  std::unordered_set<std::string> set;
  for (const std::string &w : words) set.insert(w);
  benchmark::DoNotOptimize(set.size());
}

// Words and the pointer array are built once, before the loop, so their cost stays the same
// whatever reps is.
void CountRounds(size_t count, size_t vocabulary, bool sstr, long reps) {
  std::vector<std::string> words = Words(count, vocabulary);
  std::vector<SSTR *> made(count);
  for (long k = 0; k < reps; k++) {
    if (sstr) SStrRound(words, made, true);
    else SetRound(words);
  }
}

void InternSStr(benchmark::State &state, size_t count, size_t vocabulary) {
  std::vector<std::string> words = Words(count, vocabulary);
  std::vector<SSTR *> made(count);
  for (auto _ : state) {
    SStrInit();
    for (size_t i = 0; i < count; i++) made[i] = SStrNew(&words[i][0], (i32)words[i].size(), 1);
    benchmark::DoNotOptimize(made.data());
    // Freeing stays out of the measured time but must still happen here, before the next iteration
    // calls SStrInit again.
    state.PauseTiming();
    for (SSTR *s : made) SStrFree(s);
    SStrUnInit();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * (int64_t)count);
}

void InternStdSet(benchmark::State &state, size_t count, size_t vocabulary) {
  std::vector<std::string> words = Words(count, vocabulary);
  for (auto _ : state) {
    std::unordered_set<std::string> set;
    for (const std::string &w : words) set.insert(w);
    benchmark::DoNotOptimize(set.size());
    state.PauseTiming();
    // Frees the stored strings while the clock is stopped, as InternSStr does with its own.
    set.clear();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * (int64_t)count);
}

void BM_SStrNew_Vocabulary(benchmark::State &state) { InternSStr(state, 1000000, 10000); }
void BM_UnorderedSet_Vocabulary(benchmark::State &state) { InternStdSet(state, 1000000, 10000); }
void BM_SStrNew_Distinct(benchmark::State &state) { InternSStr(state, 100000, 100000); }
void BM_UnorderedSet_Distinct(benchmark::State &state) { InternStdSet(state, 100000, 100000); }

}  // namespace

BENCHMARK(BM_SStrNew_Vocabulary)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnorderedSet_Vocabulary)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SStrNew_Distinct)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnorderedSet_Distinct)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) {
  // When CountMode reports that it handled the arguments, the program ends before the benchmark
  // library parses them or runs anything.
  if (benchlua::CountMode(argc, argv,
                          {{"vocabulary", [](long n) { CountRounds(1000000, 10000, true, n); }},
                           {"vocabulary_set", [](long n) { CountRounds(1000000, 10000, false, n); }},
                           {"distinct", [](long n) { CountRounds(100000, 100000, true, n); }},
                           {"distinct_set", [](long n) { CountRounds(100000, 100000, false, n); }}},
                          {}))
    return 0;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
