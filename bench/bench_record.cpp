// Record round trip (binary and text form) of a security token, ours beside
// the peers linked into this program (msgpack-c, protobuf), with the heap
// allocations of each round trip.
//
// record/whole compares on the same data model: every library starts from a
// QRLToken and ends with one, so the peers convert into their own struct or
// generated class and back, as a caller who picked them would have to.
// record/own-model is the peers from their own data model to bytes and back
// (msgpack from a struct through its object model, protobuf from its
// generated class), beside the same round trip of ours, for orientation.
// The phases are ours alone, with their allocations; the peers' phases
// start from their own models. Phases that a library does not have are not
// measured.
// message/large-decode is the memory of decoding: the bytes a decoded
// message of many nodes asks of the heap per node, and the bytes an input
// over the node budget costs per input byte before it is refused.

#include <QRLMessage/QRLMsg.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "support/BenchAlloc.h"
#include "support/BenchStats.h"
#include "support/BenchToken.h"

namespace QRL {
namespace bench {
namespace {

// The message stands for the caller's answer: made, filled and released.
struct OwnedMessage {
  QRLMessage* msg;
  explicit OwnedMessage(QRLMessage* m) : msg(m) {}
  OwnedMessage(const OwnedMessage&) = delete;
  OwnedMessage& operator=(const OwnedMessage&) = delete;
  ~OwnedMessage() {
    if (msg != nullptr) msg->destroy();
  }
};

struct MallocBuffer {
  char* data = nullptr;
  int size = 0;
  MallocBuffer() = default;
  MallocBuffer(const MallocBuffer&) = delete;
  MallocBuffer& operator=(const MallocBuffer&) = delete;
  ~MallocBuffer() { std::free(data); }
};

int writeOnce(const QRLToken& token) {
  OwnedMessage m(QRLMsgFactory::createNew());
  std::unique_ptr<QRLMessageIterator> it(m.msg->newIterator());
  return it->putObject(token, kTokenElement);
}

int serializeOnce(const QRLMessage& msg) {
  MallocBuffer b;
  return msg.serialize(&b.data, &b.size, nullptr, QRL_MESSAGE_VERSION);
}

int parseOnce(const char* bytes, int size) {
  OwnedMessage m(QRLMsgFactory::createNew(bytes, size));
  return m.msg != nullptr ? 0 : -1;
}

int readOnce(const QRLMessage& msg) {
  std::unique_ptr<QRLMessageIterator> it(const_cast<QRLMessage&>(msg).newIterator());
  QRLToken token;
  const int rc = it->getObject(token, kTokenElement);
  benchmark::DoNotOptimize(token);
  return rc;
}

int roundTripOnce(const QRLToken& token) {
  OwnedMessage out(QRLMsgFactory::createNew());
  std::unique_ptr<QRLMessageIterator> it(out.msg->newIterator());
  if (it->putObject(token, kTokenElement) != 0) return -1;
  it.reset();
  MallocBuffer b;
  if (out.msg->serialize(&b.data, &b.size, nullptr, QRL_MESSAGE_VERSION) != 0) return -1;
  OwnedMessage in(QRLMsgFactory::createNew(b.data, b.size));
  if (in.msg == nullptr) return -1;
  std::unique_ptr<QRLMessageIterator> rit(in.msg->newIterator());
  QRLToken back;
  const int rc = rit->getObject(back, kTokenElement);
  benchmark::DoNotOptimize(back);
  return rc;
}

int textWriteOnce(const QRLToken& token) {
  OwnedMessage m(QRLMsgFactory::createNew());
  std::unique_ptr<QRLMessageIterator> it(m.msg->newIterator());
  if (it->putObject(token, kTokenElement) != 0) return -1;
  char* text = m.msg->toText(nullptr, "", QRL_MESSAGE_VERSION);
  const int rc = text != nullptr ? 0 : -1;
  std::free(text);
  return rc;
}

int textParseOnce(const char* text) {
  OwnedMessage m(QRLMsgFactory::createNew());
  if (m.msg->fromText(text, nullptr) != 0) return -1;
  std::unique_ptr<QRLMessageIterator> it(m.msg->newIterator());
  QRLToken token;
  const int rc = it->getObject(token, kTokenElement);
  benchmark::DoNotOptimize(token);
  return rc;
}

// The token written once, for the phases that start from a message, bytes
// or text.
struct Prepared {
  OwnedMessage msg{writeTokenMessage(benchToken())};
  std::string bytes;
  std::string text;
  Prepared() {
    if (msg.msg == nullptr || serializeMessage(*msg.msg, bytes) != 0 ||
        messageToText(*msg.msg, text) != 0) {
      std::fprintf(stderr, "cannot prepare the token message\n");
      std::abort();
    }
  }
};

const Prepared& prepared() {
  static const Prepared p;
  return p;
}

template <class F>
void timeCalls(benchmark::State& state, F&& once) {
  for (auto _ : state) {
    if (once() != 0) {
      state.SkipWithError("operation failed");
      break;
    }
  }
  reportAllocations(state, once);
}

void recordWrite(benchmark::State& state) {
  const QRLToken& token = benchToken();
  timeCalls(state, [&] { return writeOnce(token); });
}

void recordSerialize(benchmark::State& state) {
  const QRLMessage& msg = *prepared().msg.msg;
  timeCalls(state, [&] { return serializeOnce(msg); });
  state.counters["bytes"] = static_cast<double>(prepared().bytes.size());
}

void recordParse(benchmark::State& state) {
  const std::string& bytes = prepared().bytes;
  timeCalls(state, [&] { return parseOnce(bytes.data(), static_cast<int>(bytes.size())); });
}

void recordRead(benchmark::State& state) {
  const QRLMessage& msg = *prepared().msg.msg;
  timeCalls(state, [&] { return readOnce(msg); });
}

void recordWhole(benchmark::State& state) {
  const QRLToken& token = benchToken();
  timeCalls(state, [&] { return roundTripOnce(token); });
  state.counters["bytes"] = static_cast<double>(prepared().bytes.size());
}

void textWrite(benchmark::State& state) {
  const QRLToken& token = benchToken();
  timeCalls(state, [&] { return textWriteOnce(token); });
  state.counters["bytes"] = static_cast<double>(prepared().text.size());
}

void textParse(benchmark::State& state) {
  const char* text = prepared().text.c_str();
  timeCalls(state, [&] { return textParseOnce(text); });
}

void textWhole(benchmark::State& state) {
  const QRLToken& token = benchToken();
  timeCalls(state, [&] {
    OwnedMessage m(QRLMsgFactory::createNew());
    std::unique_ptr<QRLMessageIterator> it(m.msg->newIterator());
    if (it->putObject(token, kTokenElement) != 0) return -1;
    char* text = m.msg->toText(nullptr, "", QRL_MESSAGE_VERSION);
    if (text == nullptr) return -1;
    const int rc = textParseOnce(text);
    std::free(text);
    return rc;
  });
}

// Nodes of the large messages: enough that the message's fixed parts
// vanish in the figure per node.
constexpr int kLargeNodes = 100000;

// A root with kLargeNodes - 1 children holding short numbers, as a large
// list of a record's fields would.
struct LargeInputs {
  std::string values;     // that message in the binary form
  std::string anonymous;  // kLargeNodes bare nodes, binary: one byte each
  std::string text;       // the same as text: four bytes each
  LargeInputs() {
    OwnedMessage m(QRLMsgFactory::createNew());
    std::unique_ptr<QRLMessageIterator> it(m.msg->newIterator());
    for (int i = 1; i < kLargeNodes; ++i) {
      if (it->putValue(i % 1000, 1026) != 0) std::abort();
    }
    it.reset();
    text = "<?qrl 40500?><message><_>";
    for (int i = 1; i < kLargeNodes; ++i) text += "<_/>";
    text += "</_></message>";
    OwnedMessage bare(messageFromText(text));
    if (serializeMessage(*m.msg, values) != 0 || bare.msg == nullptr ||
        serializeMessage(*bare.msg, anonymous) != 0) {
      std::fprintf(stderr, "cannot prepare the large messages\n");
      std::abort();
    }
  }
};

const LargeInputs& largeInputs() {
  static const LargeInputs inputs;
  return inputs;
}

void largeDecode(benchmark::State& state) {
  const LargeInputs& in = largeInputs();
  const auto decodeValues = [&] {
    return parseOnce(in.values.data(), static_cast<int>(in.values.size()));
  };
  for (auto _ : state) {
    if (decodeValues() != 0) {
      state.SkipWithError("operation failed");
      return;
    }
  }
  if (!allocationCountingAvailable()) return;
  state.counters["bytes_per_node"] =
      static_cast<double>(countAllocations(decodeValues).bytes) / kLargeNodes;
  // One node over the budget: refused, and what it cost before.
  QRLBinary::setDecodeNodeBudget(kLargeNodes - 1);
  int refused = 0;
  const AllocationCount binary = countAllocations([&] {
    refused += parseOnce(in.anonymous.data(), static_cast<int>(in.anonymous.size())) != 0;
  });
  const AllocationCount text = countAllocations([&] {
    OwnedMessage m(QRLMsgFactory::createNew());
    refused += m.msg->fromText(in.text.c_str(), nullptr) != 0;
  });
  QRLBinary::setDecodeNodeBudget(0);
  if (refused != 2) {
    state.SkipWithError("an input over the budget was not refused");
    return;
  }
  state.counters["refused_binary_per_byte"] =
      static_cast<double>(binary.bytes) / static_cast<double>(in.anonymous.size());
  state.counters["refused_text_per_byte"] =
      static_cast<double>(text.bytes) / static_cast<double>(in.text.size());
}

BENCHMARK(recordWrite)->Name("record/write/ours")->QRL_BENCH_STATS;
BENCHMARK(recordSerialize)->Name("record/serialize/ours")->QRL_BENCH_STATS;
BENCHMARK(recordParse)->Name("record/parse/ours")->QRL_BENCH_STATS;
BENCHMARK(recordRead)->Name("record/read/ours")->QRL_BENCH_STATS;
BENCHMARK(recordWhole)->Name("record/whole/ours")->QRL_BENCH_STATS;
BENCHMARK(recordWhole)->Name("record/own-model/ours")->QRL_BENCH_STATS;
BENCHMARK(textWrite)->Name("text/write/ours")->QRL_BENCH_STATS;
BENCHMARK(textParse)->Name("text/parse/ours")->QRL_BENCH_STATS;
BENCHMARK(textWhole)->Name("text/whole/ours")->QRL_BENCH_STATS;
BENCHMARK(largeDecode)->Name("message/large-decode/ours")->QRL_BENCH_STATS;

// Binary round trip through our own steps.
[[maybe_unused]] const bool binaryChecked = addValueCheck("ours/binary", [] {
  const QRLToken& token = benchToken();
  OwnedMessage out(writeTokenMessage(token));
  if (out.msg == nullptr) return std::string("write failed");
  std::string bytes;
  if (serializeMessage(*out.msg, bytes) != 0) return std::string("serialize failed");
  OwnedMessage in(parseMessage(bytes));
  if (in.msg == nullptr) return std::string("parse failed");
  QRLToken back;
  if (readTokenMessage(*in.msg, back) != 0) return std::string("read failed");
  return differenceOf(plainOf(token), plainOf(back));
});

[[maybe_unused]] const bool textChecked = addValueCheck("ours/text", [] {
  const QRLToken& token = benchToken();
  OwnedMessage out(writeTokenMessage(token));
  if (out.msg == nullptr) return std::string("write failed");
  std::string text;
  if (messageToText(*out.msg, text) != 0) return std::string("toText failed");
  OwnedMessage in(messageFromText(text));
  if (in.msg == nullptr) return std::string("fromText failed");
  QRLToken back;
  if (readTokenMessage(*in.msg, back) != 0) return std::string("read failed");
  return differenceOf(plainOf(token), plainOf(back));
});

}  // namespace
}  // namespace bench
}  // namespace QRL

int main(int argc, char** argv) {
  // Figures of libraries that carry different values would compare
  // nothing: stop before timing.
  if (QRL::bench::runValueChecks() != 0) {
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
