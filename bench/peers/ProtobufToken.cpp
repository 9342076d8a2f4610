// protobuf beside our round trip: the token as a generated message,
// serialized and parsed in the binary wire form and in the text format.

#include <benchmark/benchmark.h>
#include <google/protobuf/text_format.h>

#include <string>

#include "../support/BenchAlloc.h"
#include "../support/BenchStats.h"
#include "../support/BenchToken.h"
#include "peers/bench_token.pb.h"

namespace QRL {
namespace bench {
namespace {

qrlbench::Token fromPlain(const PlainToken& p) {
  qrlbench::Token t;
  t.set_user(p.user);
  for (const std::string& g : p.groups) t.add_groups(g);
  for (const std::string& g : p.restrictedGroups) t.add_restricted_groups(g);
  for (const std::string& s : p.strings) t.add_strings(s);
  if (p.authName) {
    qrlbench::AuthName* a = t.mutable_auth_name();
    if (p.authName->name) a->set_name(*p.authName->name);
    if (p.authName->domain) a->set_domain(*p.authName->domain);
    a->set_realm_first(p.authName->realmFirst);
    a->set_realm_second(p.authName->realmSecond);
  }
  return t;
}

PlainToken toPlain(const qrlbench::Token& t) {
  PlainToken p;
  p.user = t.user();
  p.groups.assign(t.groups().begin(), t.groups().end());
  p.restrictedGroups.assign(t.restricted_groups().begin(), t.restricted_groups().end());
  p.strings.assign(t.strings().begin(), t.strings().end());
  if (t.has_auth_name()) {
    const qrlbench::AuthName& a = t.auth_name();
    PlainAuthName n;
    if (a.has_name()) n.name = a.name();
    if (a.has_domain()) n.domain = a.domain();
    n.realmFirst = a.realm_first();
    n.realmSecond = a.realm_second();
    p.authName = n;
  }
  return p;
}

const qrlbench::Token& source() {
  static const qrlbench::Token t = fromPlain(plainOf(benchToken()));
  return t;
}

const std::string& wire() {
  static const std::string bytes = source().SerializeAsString();
  return bytes;
}

const std::string& text() {
  static const std::string s = [] {
    std::string out;
    google::protobuf::TextFormat::PrintToString(source(), &out);
    return out;
  }();
  return s;
}

bool serializeOnce(const qrlbench::Token& t) {
  std::string out;
  const bool ok = t.SerializeToString(&out);
  benchmark::DoNotOptimize(out);
  return ok;
}

bool parseOnce(const std::string& bytes) {
  qrlbench::Token back;
  const bool ok = back.ParseFromString(bytes);
  benchmark::DoNotOptimize(back);
  return ok;
}

bool roundTripOnce(const qrlbench::Token& t) {
  std::string out;
  if (!t.SerializeToString(&out)) return false;
  return parseOnce(out);
}

bool textWriteOnce(const qrlbench::Token& t) {
  std::string out;
  const bool ok = google::protobuf::TextFormat::PrintToString(t, &out);
  benchmark::DoNotOptimize(out);
  return ok;
}

bool textParseOnce(const std::string& s) {
  qrlbench::Token back;
  const bool ok = google::protobuf::TextFormat::ParseFromString(s, &back);
  benchmark::DoNotOptimize(back);
  return ok;
}

bool textRoundTripOnce(const qrlbench::Token& t) {
  std::string out;
  if (!google::protobuf::TextFormat::PrintToString(t, &out)) return false;
  return textParseOnce(out);
}

template <class F>
void timeCalls(benchmark::State& state, F&& once) {
  for (auto _ : state) {
    if (!once()) {
      state.SkipWithError("operation failed");
      break;
    }
  }
  reportAllocations(state, once);
}

void recordSerialize(benchmark::State& state) {
  timeCalls(state, [] { return serializeOnce(source()); });
  state.counters["bytes"] = static_cast<double>(wire().size());
}

void recordParse(benchmark::State& state) {
  timeCalls(state, [] { return parseOnce(wire()); });
}

void recordWhole(benchmark::State& state) {
  timeCalls(state, [] { return roundTripOnce(source()); });
  state.counters["bytes"] = static_cast<double>(wire().size());
}

void textWrite(benchmark::State& state) {
  timeCalls(state, [] { return textWriteOnce(source()); });
  state.counters["bytes"] = static_cast<double>(text().size());
}

void textParse(benchmark::State& state) {
  timeCalls(state, [] { return textParseOnce(text()); });
}

void textWhole(benchmark::State& state) {
  timeCalls(state, [] { return textRoundTripOnce(source()); });
}

BENCHMARK(recordSerialize)->Name("record/serialize/protobuf")->QRL_BENCH_STATS;
BENCHMARK(recordParse)->Name("record/parse/protobuf")->QRL_BENCH_STATS;
BENCHMARK(recordWhole)->Name("record/whole/protobuf")->QRL_BENCH_STATS;
BENCHMARK(textWrite)->Name("text/write/protobuf")->QRL_BENCH_STATS;
BENCHMARK(textParse)->Name("text/parse/protobuf")->QRL_BENCH_STATS;
BENCHMARK(textWhole)->Name("text/whole/protobuf")->QRL_BENCH_STATS;

[[maybe_unused]] const bool binaryChecked = addValueCheck("protobuf/binary", [] {
  qrlbench::Token back;
  if (!back.ParseFromString(source().SerializeAsString())) return std::string("parse failed");
  return differenceOf(plainOf(benchToken()), toPlain(back));
});

[[maybe_unused]] const bool textChecked = addValueCheck("protobuf/text", [] {
  std::string s;
  if (!google::protobuf::TextFormat::PrintToString(source(), &s)) {
    return std::string("print failed");
  }
  qrlbench::Token back;
  if (!google::protobuf::TextFormat::ParseFromString(s, &back)) {
    return std::string("parse failed");
  }
  return differenceOf(plainOf(benchToken()), toPlain(back));
});

}  // namespace
}  // namespace bench
}  // namespace QRL
