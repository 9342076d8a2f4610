#pragma once
// A cursor for record writer tests: every put and new child of one element
// id fails, and the namespace calls are logged.

#include <QRLMessage/QRLMsg.h>

#include <cstdint>
#include <string>
#include <vector>

namespace qrltest {

class FailingIterator : public QRL::QRLBinaryIterator {
 public:
  using QRL::QRLBinaryIterator::newChild;
  using QRL::QRLBinaryIterator::putValue;
  using QRL::QRLBinaryIterator::putValueBase64;
  using QRL::QRLBinaryIterator::saveNamespace;

  // failId 0 fails nothing.
  FailingIterator(QRL::QRLMessage* msg, int failId)
      : QRL::QRLBinaryIterator(msg), failId_(failId) {}

  // The ids given to saveNamespace(int), in call order.
  std::vector<int> namespaces;

  int newChild(int id) override { return fails(id) ? -1 : QRL::QRLBinaryIterator::newChild(id); }
  int putValue(const std::string& s, int id) override {
    return fails(id) ? -1 : QRL::QRLBinaryIterator::putValue(s, id);
  }
  int putValue(const char* text, int id) override {
    return fails(id) ? -1 : QRL::QRLBinaryIterator::putValue(text, id);
  }
  int putValue(int v, int id) override {
    return fails(id) ? -1 : QRL::QRLBinaryIterator::putValue(v, id);
  }
  int putValueLongLong(std::int64_t v, int id) override {
    return fails(id) ? -1 : QRL::QRLBinaryIterator::putValueLongLong(v, id);
  }
  int putValueBase64(const std::string& bytes, int id) override {
    return fails(id) ? -1 : QRL::QRLBinaryIterator::putValueBase64(bytes, id);
  }
  int saveNamespace(int nsId) override {
    namespaces.push_back(nsId);
    return QRL::QRLBinaryIterator::saveNamespace(nsId);
  }

 private:
  bool fails(int id) const { return failId_ != 0 && id == failId_; }

  int failId_;
};

}  // namespace qrltest
