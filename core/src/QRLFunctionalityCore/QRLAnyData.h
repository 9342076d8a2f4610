#pragma once
// A message subtree the library does not interpret: one element, found by
// its element id, with everything below it. The holder either owns a copy
// of the subtree (in a message of its own) or points into a message that
// someone else owns and that must then outlive it.

#include <QRLFunctionalityCore/QRLFunctionalityCoreExport.h>
#include <QRLMessage/QRLMessageIterator.h>

#include <boost/shared_ptr.hpp>
#include <string>

namespace QRL {

class QRLFC_EXPORT QRLAnyData {
 public:
  static constexpr int DEFAULT_ID = 1307;

  // Empty.
  explicit QRLAnyData(int id = DEFAULT_ID);
  // Holds it->newIterator(copy): with copy a private copy of the subtree at
  // it, otherwise the same node of the same message. Null gives an empty
  // holder.
  QRLAnyData(QRLMessageIterator* it, bool copy, int id);
  // Copies an owned subtree, shares a shared one; takes the other's id.
  QRLAnyData(const QRLAnyData& other);
  QRLAnyData& operator=(const QRLAnyData& other);
  // Holds a private copy of the subtree at it (null empties the holder);
  // the id stays.
  QRLAnyData& operator=(QRLMessageIterator* it);
  ~QRLAnyData();

  bool empty() const { return m_it == nullptr; }

  // An iterator on the held element; writes through it change the held
  // subtree. An empty holder first builds its own element. The iterator
  // must not outlive the holder's content.
  boost::shared_ptr<QRLMessageIterator> any();
  // Builds nothing: empty for an empty holder.
  boost::shared_ptr<QRLMessageIterator> any() const;

  // Whether the held element has a child with this id.
  bool isSpecified(int id) const;

  // Appends a copy of the held element under out's current node; an empty
  // holder writes nothing and gives 0.
  int serialize(QRLMessageIterator* out) const;
  // The byte form of the held element, in a buffer from the message
  // library; -1 when empty.
  int serialize(char** buffer, int* length) const;
  // The text form of the held element, from the message library (released
  // with free); null when empty.
  char* toText() const;

  // Replace the content by the element with the holder's id taken from a
  // text or byte form. No input, or one without that element, leaves the
  // holder empty with 0; a parse failure leaves it empty and returns the
  // parser's code.
  int fromText(const char* text);
  int deserialize(const char* data, int length);

  // Reads the element with the holder's id below the current node into a
  // private copy. A missing element gives 0 when optional (the holder keeps
  // what it held), else -1.
  struct QRLFC_EXPORT Reader {
    explicit Reader(bool isOptional = false) : optional(isOptional) {}
    int operator()(const QRLMessageIterator& it, QRLAnyData& data) const;

    bool optional;
  };
  struct QRLFC_EXPORT Writer : QRLWriterBase {
    int operator()(QRLMessageIterator& it, const QRLAnyData& data) const;
  };

 protected:
  int fromText(const char* text, int id);
  void reset(const QRLMessageIterator* source, bool copy);
  // Builds an own message with an element id under its root when the
  // holder is empty.
  void checkMsg(int id, int namespaceId);
  // The text of child id, read into cache while cache is empty.
  const std::string& get(int id, std::string& cache) const;
  // Stores value as child id of the held element (replacing an earlier
  // one) and in cache; an empty holder builds its element first.
  int set(int id, const std::string& value, std::string& cache);

 private:
  // Empties the holder.
  void release();
  // Makes an own, empty message with a root iterator; false on failure.
  static bool newMessage(QRLMessage*& msg, QRLMessageIterator*& root);
  // Holds element id of an own message that fill builds from its root;
  // nothing when fill fails (its code is returned) or the element is
  // missing (0).
  template <class Fill>
  int load(int id, const Fill& fill);

  QRLMessage* m_msg;
  QRLMessageIterator* m_it;
  int m_id;
};

}  // namespace QRL
