#include <QRLFunctionalityCore/QRLAnyData.h>

#include <string>

namespace QRL {

QRLAnyData::QRLAnyData(int id) : m_msg(nullptr), m_it(nullptr), m_id(id) {}

QRLAnyData::QRLAnyData(QRLMessageIterator* it, bool copy, int id)
    : m_msg(nullptr), m_it(nullptr), m_id(id) {
  reset(it, copy);
}

QRLAnyData::QRLAnyData(const QRLAnyData& other) : m_msg(nullptr), m_it(nullptr), m_id(other.m_id) {
  reset(other.m_it, other.m_msg != nullptr);
}

QRLAnyData& QRLAnyData::operator=(const QRLAnyData& other) {
  if (this == &other) return *this;
  m_id = other.m_id;
  reset(other.m_it, other.m_msg != nullptr);
  return *this;
}

QRLAnyData& QRLAnyData::operator=(QRLMessageIterator* it) {
  reset(it, true);
  return *this;
}

QRLAnyData::~QRLAnyData() { release(); }

void QRLAnyData::release() {
  // Iterators go before their message.
  delete m_it;
  m_it = nullptr;
  if (m_msg != nullptr) m_msg->destroy();
  m_msg = nullptr;
}

void QRLAnyData::reset(const QRLMessageIterator* source, bool copy) {
  // The new iterator is made before the old content goes, so that a source
  // standing inside this holder's own message stays valid while it is read.
  QRLMessageIterator* it = source != nullptr ? source->newIterator(copy) : nullptr;
  QRLMessage* msg = nullptr;
  if (it != nullptr) {
    if (copy) {
      msg = it->getMessage();
    } else if (m_msg != nullptr && it->getMessage() == m_msg) {
      // Another node of the message already owned here: keep owning it.
      msg = m_msg;
      m_msg = nullptr;
    }
  }
  release();
  m_it = it;
  m_msg = msg;
}

bool QRLAnyData::newMessage(QRLMessage*& msg, QRLMessageIterator*& root) {
  msg = QRLMsgFactory::createNew();
  root = nullptr;
  if (msg == nullptr) return false;
  if (msg->create(nullptr) == 0) root = msg->newIterator();
  if (root == nullptr) {
    msg->destroy();
    msg = nullptr;
    return false;
  }
  return true;
}

void QRLAnyData::checkMsg(int id, int namespaceId) {
  if (m_msg != nullptr || m_it != nullptr) return;
  QRLMessage* msg = nullptr;
  QRLMessageIterator* root = nullptr;
  if (!newMessage(msg, root)) return;
  if (root->newChild(id) != 0) {
    delete root;
    msg->destroy();
    return;
  }
  root->setNamespace(namespaceId);
  m_msg = msg;
  m_it = root;
}

boost::shared_ptr<QRLMessageIterator> QRLAnyData::any() {
  checkMsg(m_id, 0);
  return static_cast<const QRLAnyData&>(*this).any();
}

boost::shared_ptr<QRLMessageIterator> QRLAnyData::any() const {
  if (m_it == nullptr) return boost::shared_ptr<QRLMessageIterator>();
  return boost::shared_ptr<QRLMessageIterator>(m_it->newIterator(false));
}

bool QRLAnyData::isSpecified(int id) const {
  return m_it != nullptr && m_it->seekPresence(id) == 0;
}

int QRLAnyData::serialize(QRLMessageIterator* out) const {
  if (m_it == nullptr) return 0;
  if (out == nullptr) return -1;
  return out->copyToChild(m_it);
}

int QRLAnyData::serialize(char** buffer, int* length) const {
  if (m_it == nullptr || buffer == nullptr || length == nullptr) return -1;
  return m_it->serializeFromChild(buffer, length);
}

char* QRLAnyData::toText() const {
  if (m_it == nullptr) return nullptr;
  return m_it->toTextFromChild();
}

template <class Fill>
int QRLAnyData::load(int id, const Fill& fill) {
  QRLMessage* msg = nullptr;
  QRLMessageIterator* root = nullptr;
  if (!newMessage(msg, root)) return -1;
  const int result = fill(*root);
  if (result != 0 || root->seek(id) != 0) {
    delete root;
    msg->destroy();
    return result;
  }
  m_msg = msg;
  m_it = root;
  return 0;
}

int QRLAnyData::fromText(const char* text) { return fromText(text, m_id); }

int QRLAnyData::fromText(const char* text, int id) {
  release();
  if (text == nullptr || text[0] == '\0') return 0;
  return load(id, [text](QRLMessageIterator& root) { return root.fromTextToChild(text); });
}

int QRLAnyData::deserialize(const char* data, int length) {
  release();
  if (data == nullptr || length == 0) return 0;
  if (length < 0) return -1;
  return load(m_id, [data, length](QRLMessageIterator& root) {
    return root.deserializeToChild(data, length);
  });
}

const std::string& QRLAnyData::get(int id, std::string& cache) const {
  if (cache.empty() && isSpecified(id)) m_it->getValue(cache, id);
  return cache;
}

int QRLAnyData::set(int id, const std::string& value, std::string& cache) {
  cache = value;
  checkMsg(m_id, 0);
  if (m_it == nullptr) return -1;
  // One child per id, so that readers of the message see the new value.
  if (m_it->seek(id) == 0 && m_it->deleteFromChild() != 0) {
    m_it->seekUp();
    return -1;
  }
  return m_it->putValue(value, id);
}

int QRLAnyData::Reader::operator()(const QRLMessageIterator& it, QRLAnyData& data) const {
  if (it.seek(data.m_id) != 0) return optional ? 0 : -1;
  data.reset(&it, true);
  it.seekUp();
  return data.empty() ? -1 : 0;
}

int QRLAnyData::Writer::operator()(QRLMessageIterator& it, const QRLAnyData& data) const {
  return data.serialize(&it);
}

}  // namespace QRL
