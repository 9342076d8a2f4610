// protobuf beside our round trip: the token as a generated message,
// serialized and parsed in the binary wire form and in the text format. The
// same-model cases start and end at a QRLToken, as a caller that picked
// protobuf would: the token goes into the generated class and back, once
// with the messages on the heap and once on an Arena.

#include <QRLFunctionalityCore/QRLSID.h>
#include <benchmark/benchmark.h>
#include <google/protobuf/arena.h>
#include <google/protobuf/text_format.h>

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "../support/BenchAlloc.h"
#include "../support/BenchStats.h"
#include "../support/BenchToken.h"
#include "peers/bench_token.pb.h"

namespace QRL {
namespace bench {
namespace {

// Optional texts are set only when present, because calling a setter marks the field as present
// even for an empty string.
qrlbench::Token fromPlain(const PlainToken& p) {
  qrlbench::Token t;
  t.set_user(p.user);
  for (const std::string& g : p.groups) t.add_groups(g);
  for (const std::string& g : p.restrictedGroups) t.add_restricted_groups(g);
  for (const std::string& s : p.strings) t.add_strings(s);
  if (p.authName) {
    // mutable_auth_name creates the submessage and marks it present, so it must be called only
    // inside this branch; otherwise a token without an authName would come back with an empty one.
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
  // Presence is asked before reading, since the getter of an unset field returns a default value
  // and would turn absent into empty.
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

// Fills a message of the caller instead of returning one, so the same code serves heap and arena
// messages. The add calls append, so t must start out empty.
void fromToken(const QRLToken& token, qrlbench::Token& t) {
  const auto bytesOf = [](const QRLSID& sid) {
    const std::vector<unsigned char>& b = sid.toBinary();
    return std::string(b.begin(), b.end());
  };
  t.set_user(bytesOf(token.user));
  // Reserve makes room for the element pointers up front; the strings themselves are still
  // allocated one by one.
  t.mutable_groups()->Reserve(static_cast<int>(token.groups.size()));
  for (const QRLSID& g : token.groups) t.add_groups(bytesOf(g));
  for (const QRLSID& g : token.restrictedGroups) t.add_restricted_groups(bytesOf(g));
  for (const std::string& s : token.strings) t.add_strings(s);
  if (token.authName.isSet()) {
    const QRLAuthName& n = token.authName.get();
    qrlbench::AuthName* a = t.mutable_auth_name();
    if (n.name.isSet()) a->set_name(n.name.get());
    if (n.domain.isSet()) a->set_domain(n.domain.get());
    std::uint64_t first = 0;
    std::uint64_t second = 0;
    // The halves go through local variables because getData writes to references, while the
    // message offers setters only.
    n.realm.getData(first, second);
    a->set_realm_first(first);
    a->set_realm_second(second);
  }
}

// The SIDs arrive in set order, so each goes in at the end.
template <class Field>
bool sidsOf(const Field& from, std::set<QRLSID>& to) {
  // Works on any range of byte strings. Entries are added to what the set already holds, and a
  // failure leaves the earlier ones in place. A wrong order would cost time, not correctness.
  for (const std::string& b : from) {
    QRLSID sid;
    // An empty entry is rejected before fromBinary is called, so it ends the conversion instead of
    // yielding an empty SID.
    if (b.empty() || sid.fromBinary(b.data(), b.size()) != 0) return false;
    to.emplace_hint(to.end(), std::move(sid));
  }
  return true;
}

// Reads a const message, so texts are copied into the token rather than moved. The token must be
// fresh, and after false its contents are incomplete.
bool toToken(const qrlbench::Token& t, QRLToken& token) {
  if (t.user().empty() || token.user.fromBinary(t.user().data(), t.user().size()) != 0) {
    return false;
  }
  if (!sidsOf(t.groups(), token.groups) || !sidsOf(t.restricted_groups(), token.restrictedGroups)) {
    return false;
  }
  for (const std::string& s : t.strings()) token.strings.emplace_hint(token.strings.end(), s);
  if (t.has_auth_name()) {
    const qrlbench::AuthName& a = t.auth_name();
    QRLAuthName n;
    if (a.has_name()) n.name.set(a.name());
    if (a.has_domain()) n.domain.set(a.domain());
    // Only the type changes in these casts, not the bits: a half of 0x8000000000000000 becomes the
    // lowest signed 64-bit value, and getData gives the unsigned halves again.
    n.realm = QRLGUID(static_cast<std::int64_t>(a.realm_first()),
                      static_cast<std::int64_t>(a.realm_second()));
    token.authName.set(n);
  }
  return true;
}

// False can come from serializing, from parsing or from a SID that does not convert; the caller
// cannot tell which.
bool tokenRoundTripOnce(const QRLToken& token) {
  qrlbench::Token out;
  fromToken(token, out);
  std::string bytes;
  if (!out.SerializeToString(&bytes)) return false;
  qrlbench::Token in;
  if (!in.ParseFromString(bytes)) return false;
  QRLToken back;
  const bool ok = toToken(in, back);
  benchmark::DoNotOptimize(back);
  return ok;
}

// Same road as tokenRoundTripOnce, but both messages belong to the arena and go away with it, so
// they must not be deleted. The byte string and the resulting QRLToken are not placed on the
// arena.
bool tokenRoundTripArenaOnce(const QRLToken& token) {
  google::protobuf::Arena arena;
  qrlbench::Token* out = google::protobuf::Arena::CreateMessage<qrlbench::Token>(&arena);
  fromToken(token, *out);
  std::string bytes;
  if (!out->SerializeToString(&bytes)) return false;
  qrlbench::Token* in = google::protobuf::Arena::CreateMessage<qrlbench::Token>(&arena);
  if (!in->ParseFromString(bytes)) return false;
  QRLToken back;
  // toToken copies what it needs, so the token holds no pointer into the arena.
  const bool ok = toToken(*in, back);
  benchmark::DoNotOptimize(back);
  return ok;
}

// Built once from the benchmark token and shared by reference, so the codec cases all work on the
// same message.
const qrlbench::Token& source() {
  static const qrlbench::Token t = fromPlain(plainOf(benchToken()));
  return t;
}

// Serves both as the input of recordParse and as the size reported in the "bytes" counter of the
// binary cases.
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

// Parses into a new message each time. A reused one would keep memory from the previous parse and
// make later calls look cheaper.
bool parseOnce(const std::string& bytes) {
  qrlbench::Token back;
  const bool ok = back.ParseFromString(bytes);
  benchmark::DoNotOptimize(back);
  return ok;
}

// Returns early when serializing fails, so parseOnce never sees an incomplete string.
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

// Shared loop of all cases in this program part: once must return true on success and be
// repeatable, as it runs for each iteration and then once more for the allocation count.
template <class F>
void timeCalls(benchmark::State& state, F&& once) {
  for (auto _ : state) {
    if (!once()) {
      state.SkipWithError("operation failed");
      // The break is needed because SkipWithError only marks the run as failed and does not end a
      // range-based loop.
      break;
    }
  }
  reportAllocations(state, once);
}

void recordSerialize(benchmark::State& state) {
  timeCalls(state, [] { return serializeOnce(source()); });
  // Set after timeCalls, so a first call of wire() from here falls outside both the timing and the
  // allocation count.
  state.counters["bytes"] = static_cast<double>(wire().size());
}

void recordParse(benchmark::State& state) {
  timeCalls(state, [] { return parseOnce(wire()); });
}

// Begins and ends at the generated class; recordWhole adds the conversions from and to QRLToken.
void recordOwnModel(benchmark::State& state) {
  timeCalls(state, [] { return roundTripOnce(source()); });
  state.counters["bytes"] = static_cast<double>(wire().size());
}

void recordWhole(benchmark::State& state) {
  timeCalls(state, [] { return tokenRoundTripOnce(benchToken()); });
  state.counters["bytes"] = static_cast<double>(wire().size());
}

void recordWholeArena(benchmark::State& state) {
  timeCalls(state, [] { return tokenRoundTripArenaOnce(benchToken()); });
  state.counters["bytes"] = static_cast<double>(wire().size());
}

void textWrite(benchmark::State& state) {
  timeCalls(state, [] { return textWriteOnce(source()); });
  // The size of the text form, not of the wire form the binary cases report.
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
// Differs from the case above only in where the messages live, so the two can be compared
// directly.
BENCHMARK(recordWholeArena)->Name("record/whole/protobuf-arena")->QRL_BENCH_STATS;
BENCHMARK(recordOwnModel)->Name("record/own-model/protobuf")->QRL_BENCH_STATS;
BENCHMARK(textWrite)->Name("text/write/protobuf")->QRL_BENCH_STATS;
BENCHMARK(textParse)->Name("text/parse/protobuf")->QRL_BENCH_STATS;
BENCHMARK(textWhole)->Name("text/whole/protobuf")->QRL_BENCH_STATS;

// Runs addValueCheck during static initialization. The lambda returns empty text when the parsed
// message equals the source token, otherwise a description.
[[maybe_unused]] const bool binaryChecked = addValueCheck("protobuf/binary", [] {
  qrlbench::Token back;
  if (!back.ParseFromString(source().SerializeAsString())) return std::string("parse failed");
  return differenceOf(plainOf(benchToken()), toPlain(back));
});

// Both same-model roads decode the token itself.
[[maybe_unused]] const bool tokenChecked = addValueCheck("protobuf/token", [] {
  // Heap first, then arena. The pointers below select the storage, and the rest of the body is the
  // same for both.
  for (const bool onArena : {false, true}) {
    google::protobuf::Arena arena;
    qrlbench::Token heapOut;
    qrlbench::Token heapIn;
    qrlbench::Token* out =
        onArena ? google::protobuf::Arena::CreateMessage<qrlbench::Token>(&arena) : &heapOut;
    qrlbench::Token* in =
        onArena ? google::protobuf::Arena::CreateMessage<qrlbench::Token>(&arena) : &heapIn;
    fromToken(benchToken(), *out);
    QRLToken back;
    // The order matters: toToken runs only on a message that parsed. Both failures give the same
    // text.
    if (!in->ParseFromString(out->SerializeAsString()) || !toToken(*in, back)) {
      return std::string(onArena ? "arena: " : "") + "parse failed";
    }
    const std::string d = differenceOf(plainOf(benchToken()), plainOf(back));
    // The prefix names the road: a difference on the heap is returned as it is, one on the arena
    // starts with "arena: ".
    if (!d.empty()) return std::string(onArena ? "arena: " : "") + d;
  }
  return std::string();
});

// The text format escapes bytes that are not printable, so binary SIDs must come back unchanged
// through it too; this check compares them after printing and parsing.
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
