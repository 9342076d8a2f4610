#include <QRLMessage/QRLMessageContainers.h>
#include <QRLMessage/QRLPointerParsers.h>
#include <gtest/gtest.h>

#include <boost/shared_ptr.hpp>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "MessageTestSupport.h"

namespace qrltest {
namespace {

using It = QRL::QRLMessageIterator;
using IntReader = QRL::QRLReaderSimple<int, &It::getValue>;
using IntWriter = QRL::QRLWriterSimple<int, &It::putValue>;
using TextReader = QRL::QRLReaderSimple<std::string, &It::getValue>;
using TextWriter = QRL::QRLWriterSimple<const std::string&, &It::putValue>;

constexpr int kList = 20;
constexpr int kItem = 21;
constexpr int kKey = 31;
constexpr int kValue = 32;

void putPointItem(It& it, int x, int y, bool withY = true) {
  ASSERT_EQ(0, it.newChild(kItem));
  it.putValue(x, 11);
  if (withY) it.putValue(y, 12);
  it.seekUp();
}

// A map item; -1 leaves that child out.
void putPairItem(It& it, int key, const char* value) {
  ASSERT_EQ(0, it.newChild(kItem));
  if (key != -1) it.putValue(key, kKey);
  if (value != nullptr) it.putValue(value, kValue);
  it.seekUp();
}

TEST_F(MessageTest, ContainersRoundTripAsRunsOfItems) {
  const std::vector<Point> points = {{1, 2}, {3, 4}, {1, 2}};
  const std::set<Point> pointSet = {{5, 6}, {0, 1}};
  const std::map<int, std::string> names = {{2, "two"}, {1, "one"}};
  ASSERT_EQ(0, it_.putObject(points, QRL::makeListWriter(points, kItem), 1));
  ASSERT_EQ(0, it_.putObject(pointSet, QRL::makeListWriter(pointSet, kItem), 2));
  ASSERT_EQ(0, it_.putObject(
                   names, QRL::makeMapWriter(kItem, IntWriter(), kKey, TextWriter(), kValue), 3));
  EXPECT_EQ(0, countChildren(it_, kItem));  // the items sit under their containers' elements
  ASSERT_EQ(0, it_.seek(1));
  EXPECT_EQ(3, countChildren(it_, kItem));
  it_.seekUp();
  ASSERT_EQ(0, it_.seek(2));
  ASSERT_EQ(0, it_.firstChild(kItem));
  EXPECT_EQ(0, childValue(it_, 11));  // a set is written in its sort order
  it_.seekUp();
  it_.seekUp();

  std::vector<Point> points2;
  std::set<Point> pointSet2;
  std::map<int, std::string> names2;
  EXPECT_EQ(0, it_.getObject(points2, QRL::makeListReader(points2, kItem, true), 1));
  EXPECT_EQ(0, it_.getObject(pointSet2, QRL::makeListReader(pointSet2, kItem, true), 2));
  EXPECT_EQ(
      0, it_.getObject(
             names2, QRL::makeMapReader(kItem, true, IntReader(), kKey, TextReader(), kValue, true),
             3));
  EXPECT_EQ(points, points2);
  EXPECT_EQ(pointSet, pointSet2);
  EXPECT_EQ(names, names2);
}

TEST_F(MessageTest, AFailingItemStopsTheListAndIsNotKept) {
  ASSERT_EQ(0, it_.newChild(kList));
  putPointItem(it_, 1, 2);
  putPointItem(it_, 3, 4);
  putPointItem(it_, 5, 6, false);
  putPointItem(it_, 7, 8);
  it_.seekUp();
  const auto* root = it_.node();

  std::vector<Point> list = {{9, 9}};
  EXPECT_EQ(-1, it_.getObject(list, QRL::makeListReader(list, kItem, true), kList));
  EXPECT_EQ((std::vector<Point>{{9, 9}, {1, 2}, {3, 4}}), list);
  EXPECT_EQ(root, it_.node());

  std::set<Point> set = {{9, 9}};
  EXPECT_EQ(-1, it_.getObject(set, QRL::makeListReader(set, kItem, true), kList));
  EXPECT_EQ((std::set<Point>{{9, 9}, {1, 2}, {3, 4}}), set);
  EXPECT_EQ(root, it_.node());
}

TEST_F(MessageTest, AFailingElementStopsTheListWriterWithOne) {
  const std::vector<Point> points = {{1, 2}, {3, 4}, {-5, 6}, {7, 8}};
  EXPECT_EQ(1, it_.putObject(points, QRL::makeListWriter(points, kItem), kList));
  ASSERT_EQ(0, it_.seek(kList));
  // Two whole items, then the failing one as far as its writer got.
  ASSERT_EQ(3, countChildren(it_, kItem));
  std::vector<Point> back;
  EXPECT_EQ(-1, it_.getObject(back, QRL::makeListReader(back, kItem, true), 0));
  EXPECT_EQ((std::vector<Point>{{1, 2}, {3, 4}}), back);
  ASSERT_EQ(0, it_.firstChild(kItem));
  ASSERT_EQ(0, it_.nextSibling(kItem));
  ASSERT_EQ(0, it_.nextSibling(kItem));
  EXPECT_EQ(-5, childValue(it_, 11));
  EXPECT_EQ(0, countChildren(it_, 12));
}

TEST_F(MessageTest, EmptyContainers) {
  // An older element with items is replaced by one empty element.
  ASSERT_EQ(0, it_.newChild(kList));
  putPointItem(it_, 1, 2);
  it_.seekUp();
  const std::vector<Point> none;
  EXPECT_EQ(0, it_.putObject(none, QRL::makeListWriter(none, kItem), kList));
  EXPECT_EQ(1, countChildren(it_, kList));
  ASSERT_EQ(0, it_.seek(kList));
  EXPECT_NE(0, it_.firstChild());
  it_.seekUp();

  {
    Msg m;
    EXPECT_EQ(0, m.it.putObject(none, QRL::makeListWriter(none, kItem), 0));
    EXPECT_NE(0, m.it.firstChild());
  }

  std::vector<Point> read = {{9, 9}};
  EXPECT_EQ(0, it_.getObject(read, QRL::makeListReader(read, kItem, false), kList));
  EXPECT_EQ(1u, read.size());
  EXPECT_EQ(-1, it_.getObject(read, QRL::makeListReader(read, kItem, true), kList));
  EXPECT_EQ(1u, read.size());
  // getObject binds the container id as required: the optional flag covers
  // items only, not an absent container element.
  EXPECT_EQ(-1, it_.getObject(read, QRL::makeListReader(read, kItem, false), kList + 1));
  // In place, an optional list over a node without items is fine.
  EXPECT_EQ(0, it_.getObject(read, QRL::makeListReader(read, kItem, false), 0));
  EXPECT_EQ(1u, read.size());
}

TEST_F(MessageTest, SetsAndMapsKeepTheFirstOfEqualKeys) {
  ASSERT_EQ(0, it_.newChild(1));
  for (int v : {3, 1, 3}) it_.putValue(v, kItem);
  it_.seekUp();
  std::set<int> set;
  EXPECT_EQ(0,
            it_.getObject(
                set, QRL::QRLReaderListT<int, QRL::QRLReaderSetDataT<IntReader> >(kItem, true), 1));
  EXPECT_EQ((std::set<int>{1, 3}), set);

  ASSERT_EQ(0, it_.newChild(2));
  putPairItem(it_, 1, "a");
  putPairItem(it_, 1, "b");
  putPairItem(it_, 2, "c");
  it_.seekUp();
  std::map<int, std::string> map = {{2, "old"}};
  EXPECT_EQ(
      0,
      it_.getObject(
          map, QRL::makeMapReader(kItem, true, IntReader(), kKey, TextReader(), kValue, true), 2));
  EXPECT_EQ((std::map<int, std::string>{{1, "a"}, {2, "old"}}), map);
}

TEST_F(MessageTest, MapItemsNeedTheirKeyAndTheirValueAsAsked) {
  struct Case {
    const char* name;
    int key;
    const char* value;
    bool valueRequired;
    int expected;
    std::map<int, std::string> after;
  };
  const Case cases[] = {
      {"missing key", -1, "v", false, -1, {{1, "a"}}},
      {"missing optional value", 2, nullptr, false, 0, {{1, "a"}, {2, ""}}},
      {"missing required value", 2, nullptr, true, -1, {{1, "a"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Msg m;
    putPairItem(m.it, 1, "a");
    putPairItem(m.it, c.key, c.value);
    std::map<int, std::string> map;
    EXPECT_EQ(c.expected, m.it.getObject(map,
                                         QRL::makeMapReader(kItem, true, IntReader(), kKey,
                                                            TextReader(), kValue, c.valueRequired),
                                         0));
    EXPECT_EQ(c.after, map);
  }
}

// The item node is the value record; its field 11 is the key.
TEST_F(MessageTest, AMapWhoseValueRecordCarriesTheKey) {
  typedef QRL::QRLWriterPairItemT<QRL::QRLWriterEmpty, Point::Writer> PairWriter;
  typedef QRL::QRLReaderMapDataT<QRL::QRLReaderIDT<int, IntReader>, Point::Reader> Adder;
  const std::map<int, Point> byX = {{1, {1, 10}}, {2, {2, 20}}};
  ASSERT_EQ(0, it_.putObject(byX, QRL::makeListWriter(PairWriter(), kItem), kList));
  ASSERT_EQ(0, it_.seek(kList));
  ASSERT_EQ(0, it_.firstChild(kItem));
  EXPECT_EQ(0, countChildren(it_, kKey));
  it_.seekUp();
  it_.seekUp();

  std::map<int, Point> back;
  const QRL::QRLReaderListT<int, Adder> reader(
      Adder(QRL::QRLReaderIDT<int, IntReader>(IntReader(), 11, true), Point::Reader()), kItem,
      true);
  EXPECT_EQ(0, it_.getObject(back, reader, kList));
  EXPECT_EQ(byX, back);
}

TEST_F(MessageTest, PairItems) {
  typedef QRL::QRLWriterPairItemT<QRL::QRLWriterIDT<int, IntWriter>,
                                  QRL::QRLWriterIDT<int, TextWriter> >
      W;
  typedef QRL::QRLReaderPairItemT<QRL::QRLReaderIDT<int, IntReader>,
                                  QRL::QRLReaderIDT<int, TextReader> >
      R;
  const std::pair<int, std::string> pair(4, "four");
  ASSERT_EQ(0, it_.putObject(pair,
                             W(QRL::QRLWriterIDT<int, IntWriter>(IntWriter(), kKey),
                               QRL::QRLWriterIDT<int, TextWriter>(TextWriter(), kValue)),
                             1));
  std::pair<int, std::string> back;
  EXPECT_EQ(0, it_.getObject(back,
                             R(QRL::QRLReaderIDT<int, IntReader>(IntReader(), kKey, true),
                               QRL::QRLReaderIDT<int, TextReader>(TextReader(), kValue, true)),
                             1));
  EXPECT_EQ(pair, back);
  // A missing first half stops before the second is read.
  std::pair<int, std::string> other(0, "keep");
  EXPECT_EQ(-1, it_.getObject(other,
                              R(QRL::QRLReaderIDT<int, IntReader>(IntReader(), 99, true),
                                QRL::QRLReaderIDT<int, TextReader>(TextReader(), kValue, true)),
                              1));
  EXPECT_EQ("keep", other.second);
}

TEST_F(MessageTest, ReaderOverAllChildrenTakesAnyId) {
  for (int id : {5, 6, 7}) it_.putValue(id * 10, id);
  std::vector<int> all;
  const QRL::QRLReaderListAllT<QRL::QRLReaderListDataT<IntReader> > reader(true);
  EXPECT_EQ(0, it_.getObject(all, reader, 0));
  EXPECT_EQ((std::vector<int>{50, 60, 70}), all);

  Msg m;
  EXPECT_EQ(-1, m.it.getObject(all, reader, 0));
  EXPECT_EQ(0, m.it.getObject(
                   all, QRL::QRLReaderListAllT<QRL::QRLReaderListDataT<IntReader> >(false), 0));
  EXPECT_EQ(3u, all.size());
}

TEST_F(MessageTest, ListsOfSharedPointersUseThePointeesFunctors) {
  typedef boost::shared_ptr<Point> P;
  const std::vector<P> points = {P(new Point{1, 2}), P(new Point{3, 4})};
  ASSERT_EQ(0, it_.putObject(points, QRL::makeListWriter(points, kItem), kList));
  std::vector<P> back;
  EXPECT_EQ(0, it_.getObject(back, QRL::makeListReader(back, kItem, true), kList));
  ASSERT_EQ(2u, back.size());
  EXPECT_EQ((Point{1, 2}), *back[0]);
  EXPECT_EQ((Point{3, 4}), *back[1]);

  // An empty pointer stops the writer there; its item stays, empty.
  const std::vector<P> withHole = {P(new Point{5, 6}), P(), P(new Point{7, 8})};
  EXPECT_EQ(1, it_.putObject(withHole, QRL::makeListWriter(withHole, kItem), kList));
  ASSERT_EQ(0, it_.seek(kList));
  EXPECT_EQ(2, countChildren(it_, kItem));
}

bool validPort(int port) { return port > 0 && port < 65536; }

int addNegated(const It& it, std::vector<int>& out) {
  int v = 0;
  if (it.getValue(v, 0) != 0) return -1;
  out.push_back(-v);
  return 0;
}

TEST_F(MessageTest, PlainFunctionsServeAsPredicatesAndAdders) {
  typedef QRL::QRLWriterIDT<int, IntWriter> PortWriter;
  const auto ifValid = QRL::QRLWriterIFT<PortWriter, decltype(QRL::ptrFun(&validPort))>(
      PortWriter(IntWriter(), 7), QRL::ptrFun(&validPort));
  EXPECT_EQ(0, ifValid(it_, 0));
  EXPECT_EQ(0, countChildren(it_, 7));
  EXPECT_EQ(0, ifValid(it_, 443));
  EXPECT_EQ(443, childValue(it_, 7));

  for (int v : {1, 2}) it_.putValue(v, kItem);
  std::vector<int> out;
  const auto adder = QRL::ptrFun(&addNegated);
  EXPECT_EQ(0,
            it_.getObject(out, QRL::QRLReaderListT<int, decltype(adder)>(adder, kItem, true), 0));
  EXPECT_EQ((std::vector<int>{-1, -2}), out);
}

}  // namespace
}  // namespace qrltest
