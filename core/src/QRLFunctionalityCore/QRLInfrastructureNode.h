#pragma once
// The nodes of an infrastructure tree: a node's two identifiers and the
// attributes of a folder node.
// The infrastructure service QRLInfrastructureMBase comes last.

#include <QRLFunctionalityCore/QRLFunctional.h>
#include <QRLFunctionalityCore/QRLFunctionalityCoreExport.h>
#include <QRLFunctionalityCore/QRLGUID.h>
#include <QRLFunctionalityCore/QRLProperty.h>
#include <QRLMessage/QRLMessageIterator.h>

#include <string>
#include <vector>

namespace QRL {

// A folder: its name, a type between kMinType and kMaxType, and an optional
// description. The description travels as plain text, not Base64. type
// starts at 0, outside the range, so an unfilled record does not read back.
struct QRLFC_EXPORT QRLInfrastructureFolderAttributes {
  static constexpr int kMinType = 1;  // lowest folder type a Reader accepts
  static constexpr int kMaxType = 5;  // highest folder type a Reader accepts

  std::string name;
  int type = 0;
  QRLOptionalProperty<std::string> description;

  // -1 without 1026 or 1007, with a type outside the range (type then
  // unchanged) or with an unreadable 1496; an absent 1496 leaves
  // description as it was.
  struct QRLFC_EXPORT Reader {
    int operator()(const QRLMessageIterator& it, QRLInfrastructureFolderAttributes& a) const;
  };
  // Writes the type unchecked. Returns 1 (not -1) at the first failed put;
  // what was put before it stays.
  struct QRLFC_EXPORT Writer : QRLWriterBase {
    int operator()(QRLMessageIterator& it, const QRLInfrastructureFolderAttributes& a) const;
  };
};

// A node of the tree: its identifier, a second identifier (2241) and, for a
// folder, its attributes (2240).
struct QRLFC_EXPORT QRLInfrastructureNode {
  QRLGUID id;
  QRLGUID guid2241;
  QRLOptionalProperty<QRLInfrastructureFolderAttributes> attributes;

  // -1 without either identifier or with attributes that cannot be read;
  // an absent 2240 leaves attributes as it was.
  struct QRLFC_EXPORT Reader {
    int operator()(const QRLMessageIterator& it, QRLInfrastructureNode& node) const;
  };
  // Returns 1 (not -1) at the first failed put; what was put before it
  // stays.
  struct QRLFC_EXPORT Writer : QRLWriterBase {
    int operator()(QRLMessageIterator& it, const QRLInfrastructureNode& node) const;
  };
};

// The infrastructure service: the tree of nodes and folders the agent's
// objects are arranged in. Implemented by the agent's infrastructure module.
// Every operation returns 0 on success and non-zero on failure; output
// arguments hold a result only after 0. Nodes are named by their id.
// Thread safety is the implementation's to decide and document; this
// interface promises callers none of its own.
class QRLFC_EXPORT QRLInfrastructureMBase : public QRLFunctional {
 public:
  QRLInfrastructureMBase() = default;
  QRLInfrastructureMBase(const QRLInfrastructureMBase&) = default;
  QRLInfrastructureMBase& operator=(const QRLInfrastructureMBase&) = default;
  virtual ~QRLInfrastructureMBase();

  virtual int getNodes(std::vector<QRLInfrastructureNode>& nodes) = 0;
  virtual int getChildren(const QRLGUID& parentId, std::vector<QRLInfrastructureNode>& nodes) = 0;
  virtual int getNode(const QRLGUID& id, QRLInfrastructureNode& node) = 0;
  // On 0 node holds its new id.
  virtual int addNode(QRLInfrastructureNode& node) = 0;
  virtual int updateNode(const QRLInfrastructureNode& node) = 0;
  virtual int removeNode(const QRLGUID& id) = 0;
  virtual int moveNode(const QRLGUID& id, const QRLGUID& parentId) = 0;
  virtual int getFolderAttributes(const QRLGUID& id, QRLInfrastructureFolderAttributes& attrs) = 0;
  virtual int setFolderAttributes(const QRLGUID& id,
                                  const QRLInfrastructureFolderAttributes& attrs) = 0;
};

}  // namespace QRL
