// msgpack-c beside our round trip: the token as a struct packed as an array,
// unpacked into msgpack's object model and converted back.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <msgpack.hpp>
#include <optional>
#include <string>
#include <vector>

#include "../support/BenchAlloc.h"
#include "../support/BenchStats.h"
#include "../support/BenchToken.h"

namespace QRL {
namespace bench {
namespace {

// Byte fields as msgpack's bin type, texts as str.
struct MpAuthName {
  std::optional<std::string> name;
  std::optional<std::string> domain;
  std::uint64_t realmFirst = 0;
  std::uint64_t realmSecond = 0;
  MSGPACK_DEFINE_ARRAY(name, domain, realmFirst, realmSecond);
};

struct MpToken {
  std::vector<char> user;
  std::vector<std::vector<char> > groups;
  std::vector<std::vector<char> > restrictedGroups;
  std::vector<std::string> strings;
  std::optional<MpAuthName> authName;
  MSGPACK_DEFINE_ARRAY(user, groups, restrictedGroups, strings, authName);
};

std::vector<char> binOf(const std::string& s) { return std::vector<char>(s.begin(), s.end()); }

std::string stringOf(const std::vector<char>& v) { return std::string(v.begin(), v.end()); }

MpToken fromPlain(const PlainToken& p) {
  MpToken t;
  t.user = binOf(p.user);
  for (const std::string& g : p.groups) t.groups.push_back(binOf(g));
  for (const std::string& g : p.restrictedGroups) t.restrictedGroups.push_back(binOf(g));
  t.strings = p.strings;
  if (p.authName) {
    MpAuthName a;
    a.name = p.authName->name;
    a.domain = p.authName->domain;
    a.realmFirst = p.authName->realmFirst;
    a.realmSecond = p.authName->realmSecond;
    t.authName = a;
  }
  return t;
}

PlainToken toPlain(const MpToken& t) {
  PlainToken p;
  p.user = stringOf(t.user);
  for (const std::vector<char>& g : t.groups) p.groups.push_back(stringOf(g));
  for (const std::vector<char>& g : t.restrictedGroups) p.restrictedGroups.push_back(stringOf(g));
  p.strings = t.strings;
  if (t.authName) {
    PlainAuthName a;
    a.name = t.authName->name;
    a.domain = t.authName->domain;
    a.realmFirst = t.authName->realmFirst;
    a.realmSecond = t.authName->realmSecond;
    p.authName = a;
  }
  return p;
}

const MpToken& source() {
  static const MpToken t = fromPlain(plainOf(benchToken()));
  return t;
}

const msgpack::sbuffer& packed() {
  static const msgpack::sbuffer b = [] {
    msgpack::sbuffer out;
    msgpack::pack(out, source());
    return out;
  }();
  return b;
}

void packOnce(const MpToken& t) {
  msgpack::sbuffer out;
  msgpack::pack(out, t);
  benchmark::DoNotOptimize(out.data());
}

void unpackOnce(const msgpack::sbuffer& b) {
  msgpack::object_handle oh = msgpack::unpack(b.data(), b.size());
  benchmark::DoNotOptimize(oh.get());
}

void roundTripOnce(const MpToken& t) {
  msgpack::sbuffer out;
  msgpack::pack(out, t);
  msgpack::object_handle oh = msgpack::unpack(out.data(), out.size());
  MpToken back;
  oh.get().convert(back);
  benchmark::DoNotOptimize(back);
}

void recordSerialize(benchmark::State& state) {
  const MpToken& t = source();
  for (auto _ : state) packOnce(t);
  reportAllocations(state, [&] { packOnce(t); });
  state.counters["bytes"] = static_cast<double>(packed().size());
}

void recordParse(benchmark::State& state) {
  const msgpack::sbuffer& b = packed();
  for (auto _ : state) unpackOnce(b);
  reportAllocations(state, [&] { unpackOnce(b); });
}

void recordRead(benchmark::State& state) {
  const msgpack::object_handle oh = msgpack::unpack(packed().data(), packed().size());
  const msgpack::object& obj = oh.get();
  const auto once = [&] {
    MpToken back;
    obj.convert(back);
    benchmark::DoNotOptimize(back);
  };
  for (auto _ : state) once();
  reportAllocations(state, once);
}

void recordWhole(benchmark::State& state) {
  const MpToken& t = source();
  for (auto _ : state) roundTripOnce(t);
  reportAllocations(state, [&] { roundTripOnce(t); });
  state.counters["bytes"] = static_cast<double>(packed().size());
}

BENCHMARK(recordSerialize)->Name("record/serialize/msgpack")->QRL_BENCH_STATS;
BENCHMARK(recordParse)->Name("record/parse/msgpack")->QRL_BENCH_STATS;
BENCHMARK(recordRead)->Name("record/read/msgpack")->QRL_BENCH_STATS;
BENCHMARK(recordWhole)->Name("record/whole/msgpack")->QRL_BENCH_STATS;

[[maybe_unused]] const bool checked = addValueCheck("msgpack", [] {
  msgpack::sbuffer out;
  msgpack::pack(out, source());
  MpToken back;
  try {
    msgpack::object_handle oh = msgpack::unpack(out.data(), out.size());
    oh.get().convert(back);
  } catch (const std::exception& e) {
    return std::string("unpack failed: ") + e.what();
  }
  return differenceOf(plainOf(benchToken()), toPlain(back));
});

}  // namespace
}  // namespace bench
}  // namespace QRL
