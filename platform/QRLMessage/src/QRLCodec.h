#pragma once
// Internal: the binary and text forms of message trees. Decoders take
// outside input: they build into a fresh tree and report failure by
// returning false, so callers swap the result in only on success.

#include <QRLMessage/QRLMsg.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "QRLNode.h"

namespace QRL {
namespace detail {

// Largest binary encoding the decoder accepts and the encoders write.
constexpr std::size_t kMaxBinarySize = std::size_t(256) << 20;
// Largest text the parser accepts and the writers produce: one and a half
// times the binary limit, room for the Base64 (four bytes for three) of
// the largest bytes value a binary message holds, with its markup. Text
// that grows more than that (escaped characters, long names, millions of
// small nodes) can still pass it: such a message has no text form.
constexpr std::size_t kMaxTextSize = kMaxBinarySize / 2 * 3;
static_assert((kMaxBinarySize + 2) / 3 * 4 + 4096 <= kMaxTextSize,
              "the text form holds the largest bytes value of the binary form");
// Deepest level that the indented text form indents further; deeper
// levels keep its indentation, so the text grows with its nodes and not
// with depth times nodes. Layout is no part of the form: the parser
// reads any indentation.
constexpr int kMaxIndentLevels = 16;
// Most nodes one decode (either form) builds. A node costs 64 bytes in
// memory but can take one byte of binary input or four of text, so without
// a budget a small hostile message would take gigabytes; 4 million nodes
// hold any real message and cost about 260 MB at most. An input long
// enough to hold more is counted before anything is built, and refused.
constexpr std::size_t kMaxDecodeNodes = 4000000;

// The node budget of decodes on this thread: kMaxDecodeNodes unless a test
// lowered it (QRLBinary::setDecodeNodeBudget).
std::size_t decodeNodeBudget();

// Binary container layout.
constexpr std::size_t kBinaryHeadSize = 16;  // magic, versions, flags, length
constexpr std::size_t kBinaryTailSize = 4;   // CRC-32
// Version 2 carries binary values as bytes (node flag kBinBytes); the
// decoder still reads version 1, where every value is text.
constexpr std::uint16_t kContainerVersion = 2;
constexpr std::uint16_t kOldestContainerVersion = 1;
constexpr std::uint16_t kFormHeader = 1u << 0;   // whole message: header block present
constexpr std::uint16_t kFormSubtree = 1u << 1;  // one subtree, no header

// Exact size of the encoding of node's subtree, with header's block when it
// is not null (the whole-message form) and as the subtree form otherwise.
// False when the tree is too deep, too large for an int, or holds a node
// that the form cannot represent.
bool binarySize(const Node* node, const Header* header, std::size_t& size);
// Writes exactly `size` bytes (as computed by binarySize for the same tree).
void binaryWrite(const Node* node, const Header* header, char* out, std::size_t size);
// The same encoding in one pass, into a malloc buffer (the caller's on
// success); false as binarySize, or when memory runs out.
bool binaryEncode(const Node* node, const Header* header, char** buffer, std::size_t& size);
// Decodes either container form into out (a fresh tree): the node becomes
// out.root; the header block, when present, becomes out.header.
bool binaryDecode(const unsigned char* data, std::size_t size, Tree& out);

// Shared by both decoders, so they build the stamps that stamping by name
// builds: names that both resolve become the stamp by ids. Node names go
// through setNodeName of the tree model for the same reason.
// Names that no stamp can carry are refused.
bool setNodeStamp(Node* n, std::string&& ns, std::string&& type);
// Targets are non-empty and distinct, as addTarget keeps them.
bool targetsValid(const std::vector<std::string>& targets);

// The whole message (prolog, envelope with the header, root element) when
// header is not null, else node's element text. indent "" is compact; any
// other indent (blanks only) is one indent unit per level (up to
// kMaxIndentLevels), one element per line.
bool textWrite(const Node* node, const Header* header, const std::string& indent, std::string& out);
// Parses a whole-message text into out (a fresh tree).
bool textParseMessage(const char* text, std::size_t size, Tree& out);
// Parses one element text into out.root (of a fresh tree).
bool textParseElement(const char* text, std::size_t size, Tree& out);

// The node it stands on when it is a cursor of msg, else null.
inline const Node* ownNode(const QRLBinary* msg, const QRLMessageIterator* it) {
  const QRLBinaryIterator* bi = dynamic_cast<const QRLBinaryIterator*>(it);
  if (!bi || bi->binary() != msg) return nullptr;
  return bi->node();
}

}  // namespace detail
}  // namespace QRL
