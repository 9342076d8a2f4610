// Registry lookups of a polymorphic record, per call: the type lookup of a
// stamped node and the class lookup of an object, alone and with the read
// (readNew) or write of the record they pick. The lookups are the guarded
// ones the readers and writers make (safe while modules register and
// unregister), by the node's stamp ids and the object's run-time type; the
// "unguarded" cases search the public maps bare by their key strings
// (curType(), the class name as a string), which only code that excludes
// registration may do.

#include <QRLFunctionalityCore/QRLDirControl.h>
#include <QRLMessage/QRLDerivedParsers.h>
#include <QRLMessage/QRLMsg.h>
#include <benchmark/benchmark.h>

#include <boost/shared_ptr.hpp>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <typeinfo>

#include "support/BenchAlloc.h"
#include "support/BenchStats.h"

namespace QRL {
namespace bench {
namespace {

typedef QRLDerivedParserFactory<QRLDirControl> ControlRegistry;

constexpr int kControlElement = 2100;
constexpr int kWrittenElement = 2101;

boost::shared_ptr<QRLDirControl> sortControl() {
  boost::shared_ptr<QRLDirSortControl> c(new QRLDirSortControl());
  c->critical = true;
  c->sortKey = "displayName";
  c->reverseOrder = true;
  return c;
}

// A message holding one sort control written through the registry, and a
// cursor standing on its node.
struct StampedNode {
  QRLMessage* msg = QRLMsgFactory::createNew();
  std::unique_ptr<QRLMessageIterator> it{msg->newIterator()};
  boost::shared_ptr<QRLDirControl> control = sortControl();

  StampedNode() {
    if (it->putObject(control, QRLWriterDerived<QRLDirControl>(), kControlElement) != 0 ||
        it->seek(kControlElement) != 0) {
      std::fprintf(stderr, "cannot write the control\n");
      std::abort();
    }
  }
  StampedNode(const StampedNode&) = delete;
  StampedNode& operator=(const StampedNode&) = delete;
  ~StampedNode() {
    it.reset();
    msg->destroy();
  }
};

void readLookup(benchmark::State& state) {
  StampedNode n;
  const auto once = [&] {
    const ControlRegistry::Use found = ControlRegistry::findReaderAt(*n.it, false);
    benchmark::DoNotOptimize(found.get());
    return static_cast<bool>(found);
  };
  for (auto _ : state) {
    if (!once()) {
      state.SkipWithError("type not registered");
      break;
    }
  }
  reportAllocations(state, once);
}

void readLookupUnguarded(benchmark::State& state) {
  StampedNode n;
  const auto once = [&] {
    const ControlRegistry::FactoryMap& factories = ControlRegistry::factories();
    const auto found = factories.find(n.it->curType());
    benchmark::DoNotOptimize(found);
    return found != factories.end();
  };
  for (auto _ : state) {
    if (!once()) {
      state.SkipWithError("type not registered");
      break;
    }
  }
  reportAllocations(state, once);
}

void readNew(benchmark::State& state) {
  StampedNode n;
  const QRLReaderDerived<QRLDirControl> reader(false);
  const auto once = [&] {
    boost::shared_ptr<QRLDirControl> back;
    const int rc = reader(*n.it, back);
    benchmark::DoNotOptimize(back);
    return rc == 0 && dynamic_cast<QRLDirSortControl*>(back.get()) != nullptr;
  };
  for (auto _ : state) {
    if (!once()) {
      state.SkipWithError("read failed");
      break;
    }
  }
  reportAllocations(state, once);
}

void writeLookup(benchmark::State& state) {
  const boost::shared_ptr<QRLDirControl> control = sortControl();
  const QRLDirControl& object = *control;
  const auto once = [&] {
    const ControlRegistry::Use found = ControlRegistry::findWriterFor(typeid(object));
    benchmark::DoNotOptimize(found.get());
    return static_cast<bool>(found);
  };
  for (auto _ : state) {
    if (!once()) {
      state.SkipWithError("class not registered");
      break;
    }
  }
  reportAllocations(state, once);
}

void writeLookupUnguarded(benchmark::State& state) {
  const boost::shared_ptr<QRLDirControl> control = sortControl();
  const QRLDirControl& object = *control;
  const auto once = [&] {
    const ControlRegistry::FactoryMap& byType = ControlRegistry::factoriesByType();
    const auto found = byType.find(typeid(object).name());
    benchmark::DoNotOptimize(found);
    return found != byType.end();
  };
  for (auto _ : state) {
    if (!once()) {
      state.SkipWithError("class not registered");
      break;
    }
  }
  reportAllocations(state, once);
}

// putObject replaces the child it wrote the time before, as a writer that
// answers into the same message does.
void writeDerived(benchmark::State& state) {
  StampedNode n;
  n.it->seekUp();
  const QRLWriterDerived<QRLDirControl> writer;
  const auto once = [&] { return n.it->putObject(n.control, writer, kWrittenElement) == 0; };
  for (auto _ : state) {
    if (!once()) {
      state.SkipWithError("write failed");
      break;
    }
  }
  reportAllocations(state, once);
}

BENCHMARK(readLookup)->Name("registry/read-lookup/ours")->QRL_BENCH_STATS;
BENCHMARK(readLookupUnguarded)->Name("registry/read-lookup-unguarded/ours")->QRL_BENCH_STATS;
BENCHMARK(readNew)->Name("registry/read-lookup+readNew/ours")->QRL_BENCH_STATS;
BENCHMARK(writeLookup)->Name("registry/write-lookup/ours")->QRL_BENCH_STATS;
BENCHMARK(writeLookupUnguarded)->Name("registry/write-lookup-unguarded/ours")->QRL_BENCH_STATS;
BENCHMARK(writeDerived)->Name("registry/write-lookup+write/ours")->QRL_BENCH_STATS;

}  // namespace
}  // namespace bench
}  // namespace QRL

BENCHMARK_MAIN();
