/*
 * Checks that QRL::compressed_set holds its values as sorted ranges with at least one absent value
 * between neighbours, however the ranges arrive. Hand-written tables cover single merges and
 * batches, and random runs compare the set with a std::set of the single values, or a batch insert
 * with the same ranges inserted one by one. Refused ranges are tried with the process allowed to
 * end, then under a handler that returns, so that the reports and the unchanged set can be
 * examined. The last test runs the set on a vector that counts calls in the global g_use, which
 * has to be reset before each measured insert.
 */
#include <QRLCommon/QRLLog.h>
#include <QRLCore/QRLContainers.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace qrltest {
namespace {

typedef QRL::range<unsigned int> Range;
typedef QRL::compressed_set<unsigned int, std::vector, std::allocator<Range> > Set;
typedef std::vector<std::pair<unsigned int, unsigned int> > Ranges;

// Neither 0 nor kMax may be a member, so accepted ranges lie within 1 to kMax - 1, and adding 1 to
// the last value of such a range cannot wrap to 0.
constexpr unsigned int kMax = std::numeric_limits<unsigned int>::max();

// A template because the test with the counting sequence reads its set through it as well.
template <class S>
Ranges rangesOf(const S& set) {
  Ranges out;
  for (const Range& r : set) out.push_back(std::make_pair(r.first, r.last));
  return out;
}

// Inserts one range at a time, so the tests of batch insertion start from a set built by the other
// overload.
Set setOf(const Ranges& ranges) {
  Set set;
  for (const auto& r : ranges) set.insert(Range(r.first, r.second));
  return set;
}

std::string show(const Ranges& ranges) {
  std::ostringstream out;
  for (const auto& r : ranges) out << "(" << r.first << "," << r.second << ")";
  return out.str();
}

// ---------------------------------------------------------------------------
// Merging

struct InsertCase {
  // Has to be sorted and merged already, as the test compares it with the set built from it:
  // {1,3}, {4,5} would come back as {1,5} and stop the test.
  Ranges before;
  Range inserted;
  Ranges after;
};

// Ranges join when no value lies between them. With {1,2}, {8,10} before, inserting {4,7} joins on
// the right, since 7 + 1 is 8, but not on the left, where 3 is absent, which leaves {1,2}, {4,10}.
TEST(CompressedSet, InsertMergesOverlappingAndTouchingRanges) {
  const InsertCase cases[] = {
      {{}, {5, 5}, {{5, 5}}},
      {{{1, 3}, {5, 10}}, {4, 4}, {{1, 10}}},  // touches both sides: three become one
      {{{1, 3}, {5, 10}}, {11, 11}, {{1, 3}, {5, 11}}},
      {{{1, 3}, {5, 10}}, {12, 12}, {{1, 3}, {5, 10}, {12, 12}}},  // 11 is no member
      {{{5, 10}}, {1, 3}, {{1, 3}, {5, 10}}},
      {{{5, 10}}, {1, 4}, {{1, 10}}},
      {{{5, 10}}, {3, 6}, {{3, 10}}},
      {{{5, 10}}, {1, 10}, {{1, 10}}},
      {{{5, 10}}, {7, 8}, {{5, 10}}},  // covered
      {{{1, 2}, {8, 10}}, {5, 6}, {{1, 2}, {5, 6}, {8, 10}}},
      {{{1, 2}, {8, 10}}, {4, 7}, {{1, 2}, {4, 10}}},
      {{{1, 2}, {5, 6}, {8, 10}, {15, 20}}, {3, 12}, {{1, 12}, {15, 20}}},
      {{{5, 10}, {20, 30}}, {1, 25}, {{1, 30}}},
      // Both ends grow at once, and a range inside the middle of three.
      {{{5, 10}}, {3, 12}, {{3, 12}}},
      {{{1, 2}, {5, 6}, {9, 10}}, {5, 6}, {{1, 2}, {5, 6}, {9, 10}}},
      {{{1, 2}, {5, 6}, {9, 10}}, {4, 7}, {{1, 2}, {4, 7}, {9, 10}}},
      {{{1, 2}, {5, 6}, {9, 10}}, {2, 9}, {{1, 10}}},
  };
  for (const InsertCase& c : cases) {
    Set set = setOf(c.before);
    ASSERT_EQ(c.before, rangesOf(set)) << "the fixture must be canonical";
    set.insert(c.inserted);
    EXPECT_EQ(c.after, rangesOf(set))
        << show(c.before) << " + (" << c.inserted.first << "," << c.inserted.last << ")";
    // The size of a set is its number of ranges, not of values: {1,10} alone counts as 1.
    EXPECT_EQ(c.after.size(), set.size());
  }
}

// The canonical ranges of a set of values.
Ranges canonical(const std::set<unsigned int>& values) {
  // The std::set yields its values in ascending order, so each one either extends the last run or
  // starts a new one: 1, 2, 3, 7 become (1,3), (7,7).
  Ranges out;
  for (unsigned int v : values) {
    if (!out.empty() && out.back().second + 1 == v) {
      out.back().second = v;
    } else {
      out.push_back(std::make_pair(v, v));
    }
  }
  return out;
}

// Invariants, and agreement with the model on every value of the universe.
::testing::AssertionResult matchesModel(const Set& set, const std::set<unsigned int>& model,
                                        unsigned int lowest, unsigned int highest) {
  // The shape of the ranges is checked before their content, so that a broken invariant is named
  // as such and not just shown as a difference from the model.
  const Ranges ranges = rangesOf(set);
  for (std::size_t i = 0; i < ranges.size(); ++i) {
    if (ranges[i].first > ranges[i].second)
      return ::testing::AssertionFailure() << "inverted range in " << show(ranges);
    // The strict comparison rejects unsorted, overlapping and touching neighbours alike: (1,3),
    // (5,5) passes as 4 < 5, while (1,3), (4,5) fails as 4 < 4.
    if (i > 0 && !(ranges[i - 1].second + 1 < ranges[i].first))
      return ::testing::AssertionFailure() << "neighbours overlap or touch in " << show(ranges);
  }
  if (ranges != canonical(model)) {
    return ::testing::AssertionFailure()
           << "ranges " << show(ranges) << ", model " << show(canonical(model));
  }
  if (set.size() != ranges.size()) return ::testing::AssertionFailure() << "size is off";
  if (set.empty() != model.empty()) return ::testing::AssertionFailure() << "empty() is off";
  // The lookup is checked value by value even though the ranges already agree, since contains()
  // could still go wrong on correct ranges. Leaving by break after testing highest ends the loop
  // for every highest not below lowest; a condition v <= highest would hold forever at the largest
  // value.
  for (unsigned int v = lowest;; ++v) {
    if (set.contains(v) != (model.count(v) != 0))
      return ::testing::AssertionFailure() << "contains(" << v << ") disagrees";
    if (v == highest) break;
  }
  if (set.contains(0) || set.contains(kMax))
    return ::testing::AssertionFailure() << "0 or the largest value is a member";
  return ::testing::AssertionSuccess();
}

// Random operations on two sets against a std::set model each, over a
// small universe at the bottom and one just below the largest value.
TEST(CompressedSet, AgreesWithASetModelUnderRandomOperations) {
  struct Universe {
    unsigned int lowest;
    unsigned int highest;
  };
  // Both universes hold 200 values and stop short of the refused values 0 and kMax, so each range
  // drawn from them is acceptable.
  const Universe universes[] = {{1, 200}, {kMax - 200, kMax - 1}};
  for (const Universe& u : universes) {
    for (std::uint32_t seed = 1; seed <= 150; ++seed) {
      // The seed in the trace lets a failing run be repeated with the same standard library; the
      // distributions and the shuffle may draw differently in another one.
      SCOPED_TRACE("seed " + std::to_string(seed) + ", universe from " + std::to_string(u.lowest));
      std::mt19937 random(seed);
      // Both bounds are inclusive, so pick(0, width) can reach the last value of the universe.
      const auto pick = [&](unsigned int lo, unsigned int hi) {
        return std::uniform_int_distribution<unsigned int>(lo, hi)(random);
      };
      const unsigned int width = u.highest - u.lowest;
      Set set;
      std::set<unsigned int> model;
      for (int step = 0; step < 40; ++step) {
        // Every case has to change set and model alike or leave both alone, because they are
        // compared after the switch.
        switch (pick(0, 4)) {
          case 0: {  // a random range, mostly short
            const unsigned int first = u.lowest + pick(0, width);
            const unsigned int length = pick(0, 1) ? pick(0, 3) : pick(0, 40);
            // The inner minimum keeps the sum from wrapping. For first = kMax - 1 and length 40 it
            // adds only 1, giving kMax, which the outer minimum brings back to kMax - 1.
            const unsigned int last = std::min(u.highest, first + std::min(length, kMax - first));
            set.insert(Range(first, last));
            for (unsigned int v = first;; ++v) {
              model.insert(v);
              if (v == last) break;
            }
            break;
          }
          case 1: {  // a random subset in a random split and order
            std::vector<unsigned int> values;
            // Keeps about one value in four, which gives many short runs with gaps between them.
            for (unsigned int i = 0; i <= width; ++i) {
              if (pick(0, 3) == 0) values.push_back(u.lowest + i);
            }
            std::set<unsigned int> subset(values.begin(), values.end());
            std::vector<Range> pieces;
            for (const auto& r : canonical(subset)) {
              for (unsigned int first = r.first;;) {  // cut each run at random
                // A piece holds one to five values and stops at the end of its run: (10,16) with
                // two picks of 4 is cut into (10,14) and (15,16). Neighbouring pieces touch, so
                // the set has to join them again.
                const unsigned int last = first + std::min(pick(0, 4), r.second - first);
                pieces.push_back(Range(first, last));
                if (last == r.second) break;
                first = last + 1;
              }
            }
            std::shuffle(pieces.begin(), pieces.end(), random);
            // Starts empty, so its ranges depend on the pieces alone, while set takes the same
            // pieces on top of whatever earlier steps left in it.
            Set alone;
            for (const Range& p : pieces) {
              alone.insert(p);
              set.insert(p);
            }
            model.insert(subset.begin(), subset.end());
            EXPECT_EQ(canonical(subset), rangesOf(alone)) << "same values, other order";
            break;
          }
          case 2: {  // a copy is independent of its source
            Set copy(set);
            ASSERT_TRUE(matchesModel(copy, model, u.lowest, u.highest));
            const unsigned int v = u.lowest + pick(0, width);
            // If this insert reached the source too, the check after the switch would show it, as
            // model does not get v here.
            copy.insert(Range(v, v));
            std::set<unsigned int> copyModel = model;
            copyModel.insert(v);
            ASSERT_TRUE(matchesModel(copy, copyModel, u.lowest, u.highest));
            break;
          }
          case 3: {  // assignment replaces, and the source goes on alone
            // Holds a value beforehand, so an assignment that added to the target instead of
            // replacing its content would show whenever the model lacks that value.
            Set other = setOf({{u.lowest, u.lowest}});
            other = set;
            ASSERT_TRUE(matchesModel(other, model, u.lowest, u.highest));
            // The model has to be saved before v goes into it, because other must still match the
            // state at the time of the assignment.
            const std::set<unsigned int> assigned = model;
            const unsigned int v = u.lowest + pick(0, width);
            set.insert(Range(v, v));
            model.insert(v);
            ASSERT_TRUE(matchesModel(other, assigned, u.lowest, u.highest)) << "shared state";
            break;
          }
          default: {  // a single value
            const unsigned int v = u.lowest + pick(0, width);
            set.insert(Range(v, v));
            model.insert(v);
            break;
          }
        }
        ASSERT_TRUE(matchesModel(set, model, u.lowest, u.highest)) << "after step " << step;
      }
    }
  }
}

// ---------------------------------------------------------------------------
// Many ranges at once

struct ManyCase {
  Ranges before;
  Ranges inserted;  // in the order given
  Ranges after;
};

// The batch may be unsorted and overlap itself. For {1,3} with {10,12}, {4,6} inserted, {4,6}
// joins the set's range because 3 + 1 is 4, and {10,12} stays apart, giving {1,6}, {10,12}.
TEST(CompressedSet, ManyRangesAtOnceMergeAmongThemselvesAndWithTheSet) {
  const ManyCase cases[] = {
      {{}, {}, {}},
      {{{5, 9}}, {}, {{5, 9}}},
      {{}, {{20, 30}, {1, 3}, {5, 5}}, {{1, 3}, {5, 5}, {20, 30}}},
      {{}, {{4, 4}, {1, 3}, {5, 10}}, {{1, 10}}},                  // touching
      {{}, {{6, 12}, {1, 3}, {2, 7}}, {{1, 12}}},                  // overlapping
      {{}, {{7, 8}, {7, 8}, {5, 10}}, {{5, 10}}},                  // duplicates, one inside another
      {{{1, 3}}, {{10, 12}, {5, 6}}, {{1, 3}, {5, 6}, {10, 12}}},  // after the set, with a gap
      {{{1, 3}}, {{10, 12}, {4, 6}}, {{1, 6}, {10, 12}}},          // the first touches the set
      {{{5, 10}, {20, 30}},
       {{1, 2}, {12, 18}, {40, 41}},
       {{1, 2}, {5, 10}, {12, 18}, {20, 30}, {40, 41}}},
      {{{5, 10}, {20, 30}}, {{11, 19}}, {{5, 30}}},  // fills the gap: three become one
      {{{5, 10}, {20, 30}}, {{1, 40}, {6, 7}}, {{1, 40}}},
      {{{1, 2}, {kMax - 2, kMax - 1}},
       {{kMax - 5, kMax - 3}, {3, 3}},
       {{1, 3}, {kMax - 5, kMax - 1}}},
  };
  for (const ManyCase& c : cases) {
    std::vector<Range> inserted;
    for (const auto& r : c.inserted) inserted.push_back(Range(r.first, r.second));
    Set set = setOf(c.before);
    set.insert(inserted.begin(), inserted.end());
    EXPECT_EQ(c.after, rangesOf(set)) << show(c.before) << " + " << show(c.inserted);
  }
}

// Random ranges into random sets: all at once and one by one give the same
// ranges. In small universes at both ends most of them overlap or touch,
// and the values are checked against a model; in the whole range of values
// many ranges go through the radix sort on every byte.
TEST(CompressedSet, ManyRangesAtOnceGiveTheSetOfInsertingThemOneByOne) {
  struct Universe {
    unsigned int lowest;
    unsigned int width;  // the universe: lowest to lowest + width
    unsigned int longest;
    // False where ranges can be millions of values long: listing each value in a std::set would
    // cost too much, so only the two ways of inserting are compared.
    bool model;
  };
  // The highest values come to 300, kMax - 1 and kMax - 1, so no universe reaches a refused value.
  const Universe universes[] = {
      {1, 299, 60, true},
      {kMax - 300, 299, 60, true},
      {1, kMax - 2, 1u << 24, false},
  };
  for (const Universe& u : universes) {
    for (std::uint32_t seed = 1; seed <= 120; ++seed) {
      SCOPED_TRACE("seed " + std::to_string(seed) + ", universe from " + std::to_string(u.lowest));
      std::mt19937 random(seed);
      const auto pick = [&](unsigned int lo, unsigned int hi) {
        return std::uniform_int_distribution<unsigned int>(lo, hi)(random);
      };
      const unsigned int highest = u.lowest + u.width;
      const auto randomRanges = [&](unsigned int count) {
        std::vector<Range> out;
        for (unsigned int i = 0; i < count; ++i) {
          const unsigned int first = u.lowest + pick(0, u.width);
          const unsigned int length = pick(0, 3) == 0 ? pick(0, u.longest) : pick(0, 3);
          // Limiting the length to highest - first keeps the range inside the universe and the sum
          // from wrapping.
          out.push_back(Range(first, first + std::min(length, highest - first)));
          // Comes on top of count, so the result can be longer than asked for.
          if (pick(0, 9) == 0) out.push_back(out.back());  // a duplicate
        }
        return out;
      };
      // About half of the runs start from an empty set, so a batch is tried both with and without
      // ranges to merge into.
      const std::vector<Range> before = randomRanges(pick(0, 1) ? 0 : pick(1, 12));
      // Few ranges are sorted by comparison, many by their bytes.
      const std::vector<Range> added = randomRanges(pick(0, 1) ? pick(0, 80) : pick(300, 3000));

      Set oneByOne;
      Set atOnce;
      for (const Range& r : before) {
        oneByOne.insert(r);
        atOnce.insert(r);
      }
      for (const Range& r : added) oneByOne.insert(r);
      atOnce.insert(added.begin(), added.end());
      ASSERT_EQ(rangesOf(oneByOne), rangesOf(atOnce));
      if (!u.model) continue;
      std::set<unsigned int> model;
      for (const std::vector<Range>* ranges : {&before, &added}) {
        for (const Range& r : *ranges) {
          // This condition does end the loop: last is at most kMax - 1 here, so v can still step
          // past it.
          for (unsigned int v = r.first; v <= r.last; ++v) model.insert(v);
        }
      }
      ASSERT_TRUE(matchesModel(atOnce, model, u.lowest, highest));
    }
  }
}

// ---------------------------------------------------------------------------
// Refused ranges

const char kInsertFunction[] =
    "QRL::compressed_set<unsigned int,class std::vector,class std::allocator<struct "
    "QRL::range<unsigned int> > >::insert";

// The first starts at 0, the second ends at kMax, and the other two are inverted. {6,5} is
// inverted by only one, so a check that compared first with last + 1 would let it through.
const Range kRefused[] = {{0, 7}, {9, kMax}, {10, 5}, {6, 5}};

// Each insert runs in a child process, and the empty pattern accepts any error output. The suite
// name ends in DeathTest so that googletest runs it ahead of the other suites.
TEST(CompressedSetDeathTest, RefusedRangesEndTheProcess) {
  for (const Range& r : kRefused) {
    Set set = setOf({{20, 30}});
    EXPECT_DEATH(set.insert(r), "") << r.first << "," << r.last;
  }
}

TEST(CompressedSet, RefusedRangesAreReportedOnceAndChangeNothing) {
  for (const Range& r : kRefused) {
    SCOPED_TRACE(std::to_string(r.first) + "," + std::to_string(r.last));
    // With a handler that returns, insert carries on after its report and has to leave the set
    // alone by itself. It is installed anew for each range, as exactly one recorded call is
    // expected each time.
    const QRL::ScopedAbortHandler handler(QRL::returningAbortHandler);
    Set set = setOf({{1, 3}, {20, 30}});
    set.insert(r);
    EXPECT_EQ((Ranges{{1, 3}, {20, 30}}), rangesOf(set));
    const std::vector<QRL::AbortCall> calls = QRL::recordedAborts();
    // Has to stop the test on failure, since the lines below index the first call.
    ASSERT_EQ(1u, calls.size());
    EXPECT_EQ("QRLFunctionalityCore", calls[0].module);
    EXPECT_EQ(570, calls[0].line);
    EXPECT_EQ(kInsertFunction, calls[0].function);
    EXPECT_EQ(kInsertFunction, calls[0].message);
    EXPECT_NE(std::string::npos, calls[0].file.find("QRLContainers.h"));
  }
}

// Among many ranges, each refused one is reported before the set changes
// and left out; the others are added.
TEST(CompressedSet, RefusedRangesAmongManyAreReportedEachAndLeftOut) {
  const QRL::ScopedAbortHandler handler(QRL::returningAbortHandler);
  std::vector<Range> many = {{40, 41}};
  // The refused ranges stand between two good ones, so the last good range is only added if a
  // refusal does not cut the batch short. Were {9, kMax} let in, it would swallow {20,30} and
  // {40,41}.
  many.insert(many.end(), std::begin(kRefused), std::end(kRefused));
  many.push_back(Range(5, 6));
  Set set = setOf({{1, 3}, {20, 30}});
  set.insert(many.begin(), many.end());
  EXPECT_EQ((Ranges{{1, 3}, {5, 6}, {20, 30}, {40, 41}}), rangesOf(set));
  const std::vector<QRL::AbortCall> calls = QRL::recordedAborts();
  ASSERT_EQ(std::size(kRefused), calls.size());
  for (const QRL::AbortCall& call : calls) {
    EXPECT_EQ(570, call.line);
    EXPECT_EQ(kInsertFunction, call.function);
  }
}

TEST(CompressedSet, TheWidestAcceptedRangeReachesBothEnds) {
  const QRL::ScopedAbortHandler handler(QRL::returningAbortHandler);
  Set set = setOf({{5, 9}});
  set.insert(Range(1, kMax - 1));
  EXPECT_TRUE(QRL::recordedAborts().empty());
  EXPECT_EQ((Ranges{{1, kMax - 1}}), rangesOf(set));
  EXPECT_TRUE(set.contains(1));
  EXPECT_TRUE(set.contains(kMax - 1));
  EXPECT_FALSE(set.contains(0));
  EXPECT_FALSE(set.contains(kMax));
}

// ---------------------------------------------------------------------------
// The shortcuts at the back, seen through a sequence that counts what the
// set does to it.

struct SequenceUse {
  int searches = 0;  // begin() and end(): binary searches, middle inserts and erases
  int inserts = 0;
  int erases = 0;
  int appends = 0;
};

// Global because the set creates its sequence itself and the test has no direct access to it; all
// counting sequences share these numbers.
SequenceUse g_use;

// These methods hide those of std::vector, which are not virtual, so calls count only when made
// through this type. The other overloads of insert, erase and push_back are hidden as well, and a
// set that used one of them would not compile. Inherited members such as back() and size() go
// uncounted.
template <class T, class A>
struct CountingSequence : std::vector<T, A> {
  typedef std::vector<T, A> Base;
  typedef typename Base::iterator iterator;
  typedef typename Base::const_iterator const_iterator;

  iterator begin() { return ++g_use.searches, Base::begin(); }
  iterator end() { return ++g_use.searches, Base::end(); }
  const_iterator begin() const { return ++g_use.searches, Base::begin(); }
  const_iterator end() const { return ++g_use.searches, Base::end(); }
  iterator insert(const_iterator at, const T& v) { return ++g_use.inserts, Base::insert(at, v); }
  iterator erase(const_iterator from, const_iterator to) {
    return ++g_use.erases, Base::erase(from, to);
  }
  void push_back(const T& v) {
    ++g_use.appends;
    Base::push_back(v);
  }
};

typedef QRL::compressed_set<unsigned int, CountingSequence, std::allocator<Range> > CountingSet;

TEST(CompressedSet, GrowthAtTheBackNeitherSearchesNorMovesRanges) {
  CountingSet set;
  for (unsigned int i = 0; i < 50; ++i) {
    // The counts add up across calls, so without this reset each insert would be charged for the
    // earlier ones.
    g_use = SequenceUse();
    set.insert(Range(10 * i + 1, 10 * i + 3));  // after the last, with a gap
    EXPECT_EQ(0, g_use.searches);
    EXPECT_EQ(0, g_use.inserts);
    EXPECT_EQ(0, g_use.erases);
    EXPECT_EQ(1, g_use.appends);
  }
  // After the loop the last range is (491,493). 494 touches it, 495 to 497 touches the result, and
  // 493 to 499 overlaps it, so it ends as (491,499) without a single append.
  for (const Range grow : {Range(494, 494), Range(495, 497), Range(493, 499)}) {
    g_use = SequenceUse();
    set.insert(grow);  // the last range grows upwards
    EXPECT_EQ(0, g_use.searches);
    EXPECT_EQ(0, g_use.inserts + g_use.erases + g_use.appends);
  }
  ASSERT_EQ(50u, set.size());
  // Read only after the last measurement, as walking the set may itself count as searching.
  const Ranges ranges = rangesOf(set);
  EXPECT_EQ(std::make_pair(491u, 499u), ranges.back());
  // The range before the last must be as it was inserted, with i = 48 giving 481 to 483.
  EXPECT_EQ(std::make_pair(481u, 483u), ranges[48]);
}

}  // namespace
}  // namespace qrltest
