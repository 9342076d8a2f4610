#include <QRLFunctionalityCore/QRLInfrastructureNode.h>
#include <QRLFunctionalityCore/internal/QRLElementIds.h>

#include <string>

namespace QRL {

namespace {

// Element ids.
constexpr int kGuid2241 = 2241;    // a node's second identifier
constexpr int kAttributes = 2240;  // a folder node's attributes

// The failure result of these Writers.
constexpr int kWriteFailed = 1;

}  // namespace

// ---------------------------------------------------------------------------
// QRLInfrastructureFolderAttributes

int QRLInfrastructureFolderAttributes::Reader::operator()(
    const QRLMessageIterator& it, QRLInfrastructureFolderAttributes& a) const {
  if (it.getValue(a.name, kElemName) != 0) return -1;
  int read = 0;
  if (it.getValue(read, kElemType) != 0) return -1;
  if (read < kMinType || read > kMaxType) return -1;
  a.type = read;
  if (it.seek(kElemDescription) != 0) return 0;
  std::string text;
  const int result = it.getValue(text, 0);
  it.seekUp();
  if (result != 0) return -1;
  a.description.set(text);
  return 0;
}

int QRLInfrastructureFolderAttributes::Writer::operator()(
    QRLMessageIterator& it, const QRLInfrastructureFolderAttributes& a) const {
  if (it.putValue(a.name, kElemName) != 0) return kWriteFailed;
  if (it.putValue(a.type, kElemType) != 0) return kWriteFailed;
  if (a.description.isSet() && it.putValue(a.description.get(), kElemDescription) != 0) {
    return kWriteFailed;
  }
  return 0;
}

// ---------------------------------------------------------------------------
// QRLInfrastructureNode

int QRLInfrastructureNode::Reader::operator()(const QRLMessageIterator& it,
                                              QRLInfrastructureNode& node) const {
  if (it.getObject(node.id, kElemId) != 0) return -1;
  if (it.getObject(node.guid2241, kGuid2241) != 0) return -1;
  if (it.seekPresence(kAttributes) != 0) return 0;
  if (it.getObject(node.attributes.value(), kAttributes) != 0) return -1;
  node.attributes.setIsSet(true);
  return 0;
}

int QRLInfrastructureNode::Writer::operator()(QRLMessageIterator& it,
                                              const QRLInfrastructureNode& node) const {
  if (it.putObject(node.id, kElemId) != 0) return kWriteFailed;
  if (it.putObject(node.guid2241, kGuid2241) != 0) return kWriteFailed;
  if (node.attributes.isSet() && it.putObject(node.attributes.get(), kAttributes) != 0) {
    return kWriteFailed;
  }
  return 0;
}

// Out of line: the virtual table and type information live in this library.
QRLInfrastructureMBase::~QRLInfrastructureMBase() = default;

}  // namespace QRL
