// msgpack-c beside our round trip: the token as a struct packed as an array,
// unpacked into msgpack's object model and converted back. The same-model
// case starts and ends at a QRLToken, as a caller that picked msgpack would:
// the token goes into the struct, and the struct back into a token.

#include <QRLFunctionalityCore/QRLSID.h>
#include <benchmark/benchmark.h>

#include <cstdint>
#include <msgpack.hpp>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "../support/BenchAlloc.h"
#include "../support/BenchStats.h"
#include "../support/BenchToken.h"

namespace QRL {
namespace bench {
namespace {

// Byte fields as msgpack's bin type, texts as str.
struct MpAuthName {
  // An empty optional is packed as nil, so after a round trip an absent name still differs from a
  // name that is present but empty.
  std::optional<std::string> name;
  std::optional<std::string> domain;
  std::uint64_t realmFirst = 0;
  std::uint64_t realmSecond = 0;
  // Array packing writes no field names: position alone identifies a field, both when packing and
  // when converting back. Reordering this list changes the bytes.
  MSGPACK_DEFINE_ARRAY(name, domain, realmFirst, realmSecond);
};

struct MpToken {
  std::vector<char> user;
  std::vector<std::vector<char> > groups;
  std::vector<std::vector<char> > restrictedGroups;
  std::vector<std::string> strings;
  std::optional<MpAuthName> authName;
  // The fifth slot is written even without an authName, as nil, so the array keeps its length.
  MSGPACK_DEFINE_ARRAY(user, groups, restrictedGroups, strings, authName);
};

// PlainToken holds SID bytes in a std::string, which msgpack would pack as str; the element type
// of the copy is what selects bin.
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

// Inverse of fromPlain. Only the value check uses it, so its cost is in no timing.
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

std::vector<char> binOf(const QRLSID& sid) {
  const std::vector<unsigned char>& b = sid.toBinary();
  return std::vector<char>(b.begin(), b.end());
}

// Both SID lists are filled by walking the token's sets, so they leave here sorted and without
// duplicates. sidsOf depends on that order for its insertion hint.
MpToken fromToken(const QRLToken& token) {
  MpToken t;
  t.user = binOf(token.user);
  t.groups.reserve(token.groups.size());
  for (const QRLSID& g : token.groups) t.groups.push_back(binOf(g));
  t.restrictedGroups.reserve(token.restrictedGroups.size());
  for (const QRLSID& g : token.restrictedGroups) t.restrictedGroups.push_back(binOf(g));
  t.strings.assign(token.strings.begin(), token.strings.end());
  if (token.authName.isSet()) {
    const QRLAuthName& n = token.authName.get();
    MpAuthName a;
    if (n.name.isSet()) a.name = n.name.get();
    if (n.domain.isSet()) a.domain = n.domain.get();
    // getData fills the two 64-bit halves through its reference arguments; toToken builds the
    // QRLGUID from them again.
    n.realm.getData(a.realmFirst, a.realmSecond);
    t.authName = std::move(a);
  }
  return t;
}

// The SIDs arrive in set order, so each goes in at the end.
bool sidsOf(const std::vector<std::vector<char> >& from, std::set<QRLSID>& to) {
  // The hint affects speed only: SIDs in another order would still land correctly, and a duplicate
  // would be dropped. The target set is not cleared first, and on failure it keeps the SIDs added
  // so far.
  for (const std::vector<char>& b : from) {
    QRLSID sid;
    // The empty test comes first, so a zero-length entry counts as a failure instead of reaching
    // fromBinary.
    if (b.empty() || sid.fromBinary(b.data(), b.size()) != 0) return false;
    to.emplace_hint(to.end(), std::move(sid));
  }
  return true;
}

// Consumes t, whose strings are moved out, and adds to the sets of token, so the caller passes a
// fresh token. After false the token may be partly filled and is not to be used.
bool toToken(MpToken&& t, QRLToken& token) {
  if (t.user.empty() || token.user.fromBinary(t.user.data(), t.user.size()) != 0) return false;
  if (!sidsOf(t.groups, token.groups) || !sidsOf(t.restrictedGroups, token.restrictedGroups)) {
    return false;
  }
  for (std::string& s : t.strings) token.strings.emplace_hint(token.strings.end(), std::move(s));
  if (t.authName) {
    QRLAuthName n;
    if (t.authName->name) n.name.set(*t.authName->name);
    if (t.authName->domain) n.domain.set(*t.authName->domain);
    // The halves travel unsigned and are cast back to the signed type used here. The bit pattern
    // survives: 0xFFFFFFFFFFFFFFFF becomes -1.
    n.realm = QRLGUID(static_cast<std::int64_t>(t.authName->realmFirst),
                      static_cast<std::int64_t>(t.authName->realmSecond));
    token.authName.set(n);
  }
  return true;
}

// False means that a SID did not convert. Malformed bytes or a field of the wrong type make
// msgpack throw instead, and nothing here catches that.
bool tokenRoundTripOnce(const QRLToken& token) {
  msgpack::sbuffer out;
  msgpack::pack(out, fromToken(token));
  // The handle owns the memory zone behind the object tree, so it must stay alive until convert
  // has filled t.
  msgpack::object_handle oh = msgpack::unpack(out.data(), out.size());
  MpToken t;
  oh.get().convert(t);
  QRLToken back;
  const bool ok = toToken(std::move(t), back);
  benchmark::DoNotOptimize(back);
  return ok;
}

// Built on the first call and shared from then on; callers get a reference and must not expect a
// fresh copy.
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

// A new buffer on each call keeps the cost of allocating and growing it in the measurement.
void packOnce(const MpToken& t) {
  msgpack::sbuffer out;
  msgpack::pack(out, t);
  benchmark::DoNotOptimize(out.data());
}

// Stops at msgpack's object tree. The step from there to the structs is timed separately by
// recordRead.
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
  // Read after the allocation count, so if packed() is built here for the first time, its blocks
  // are not counted.
  state.counters["bytes"] = static_cast<double>(packed().size());
}

void recordParse(benchmark::State& state) {
  const msgpack::sbuffer& b = packed();
  for (auto _ : state) unpackOnce(b);
  reportAllocations(state, [&] { unpackOnce(b); });
}

void recordRead(benchmark::State& state) {
  // Unpacked once, before the loop, so that only the conversion is timed. The handle has to
  // outlive obj, which refers into it.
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

// Starts and ends at MpToken, leaving out the conversions from and to QRLToken that recordWhole
// includes.
void recordOwnModel(benchmark::State& state) {
  const MpToken& t = source();
  for (auto _ : state) roundTripOnce(t);
  reportAllocations(state, [&] { roundTripOnce(t); });
  state.counters["bytes"] = static_cast<double>(packed().size());
}

void recordWhole(benchmark::State& state) {
  const QRLToken& token = benchToken();
  const auto once = [&] { return tokenRoundTripOnce(token); };
  for (auto _ : state) {
    if (!once()) {
      state.SkipWithError("operation failed");
      // SkipWithError does not leave a range-based loop by itself; without the break the remaining
      // iterations would still run.
      break;
    }
  }
  reportAllocations(state, once);
  state.counters["bytes"] = static_cast<double>(packed().size());
}

BENCHMARK(recordSerialize)->Name("record/serialize/msgpack")->QRL_BENCH_STATS;
BENCHMARK(recordParse)->Name("record/parse/msgpack")->QRL_BENCH_STATS;
BENCHMARK(recordRead)->Name("record/read/msgpack")->QRL_BENCH_STATS;
BENCHMARK(recordWhole)->Name("record/whole/msgpack")->QRL_BENCH_STATS;
BENCHMARK(recordOwnModel)->Name("record/own-model/msgpack")->QRL_BENCH_STATS;

// The initializer registers the check during static initialization; the variable exists only to
// make that call happen. The lambda returns a description of the problem, and empty text when the
// values agree.
[[maybe_unused]] const bool checked = addValueCheck("msgpack", [] {
  msgpack::sbuffer out;
  msgpack::pack(out, source());
  MpToken back;
  // Both a failed unpack and a failed convert throw types derived from std::exception, so either
  // becomes a message rather than ending the program.
  try {
    msgpack::object_handle oh = msgpack::unpack(out.data(), out.size());
    oh.get().convert(back);
  } catch (const std::exception& e) {
    return std::string("unpack failed: ") + e.what();
  }
  return differenceOf(plainOf(benchToken()), toPlain(back));
});

// Covers fromToken and toToken, which the check above does not touch. Both tokens are reduced to
// plain form for the comparison.
[[maybe_unused]] const bool tokenChecked = addValueCheck("msgpack/token", [] {
  msgpack::sbuffer out;
  msgpack::pack(out, fromToken(benchToken()));
  QRLToken back;
  try {
    msgpack::object_handle oh = msgpack::unpack(out.data(), out.size());
    MpToken t;
    oh.get().convert(t);
    if (!toToken(std::move(t), back)) return std::string("a SID did not convert");
  } catch (const std::exception& e) {
    return std::string("unpack failed: ") + e.what();
  }
  return differenceOf(plainOf(benchToken()), plainOf(back));
});

}  // namespace
}  // namespace bench
}  // namespace QRL
