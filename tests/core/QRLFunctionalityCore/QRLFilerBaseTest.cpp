// The file service interface: its special members, the number and order of
// its operations, and the session marker it carries. The implementation
// overrides every operation and is concrete, so an operation more would
// leave it abstract and one less would not compile; each answers with its
// place.

#include <QRLFunctionalityCore/QRLFilerBase.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <type_traits>
#include <vector>

namespace {

using namespace QRL;

static_assert(std::is_abstract<QRLFilerBase>::value &&
                  std::is_base_of<QRLFunctional, QRLFilerBase>::value &&
                  std::has_virtual_destructor<QRLFilerBase>::value &&
                  std::is_copy_assignable<QRLFilerBase>::value &&
                  sizeof(QRLFilerBase) == sizeof(void*),
              "QRLFilerBase");

class Filer : public QRLFilerBase {
 public:
  std::vector<int> made;

  int getFileInfo(const std::string&, unsigned int, const QRLUserCredentials&,
                  QRLFileType&) override {
    return hit(1);
  }
  int listDirectory(const std::string&, const QRLFileFilter&, unsigned int,
                    const QRLUserCredentials&, QRLFileType&) override {
    return hit(2);
  }
  int listTree(const std::string&, const QRLFileFilter&, unsigned int, const QRLUserCredentials&,
               QRLFileType&) override {
    return hit(3);
  }
  int createDirectory(const std::string&, const QRLSecurityAttributes&, const QRLFilerOptions&,
                      const QRLUserCredentials&) override {
    return hit(4);
  }
  int createFile(const std::string&, const QRLSecurityAttributes&, const QRLFilerOptions&,
                 const QRLUserCredentials&) override {
    return hit(5);
  }
  int remove(const std::string&, const QRLFilerOptions&, const QRLUserCredentials&) override {
    return hit(6);
  }
  int move(const std::string&, const std::string&, const QRLFilerOptions&,
           const QRLUserCredentials&) override {
    return hit(7);
  }
  int copy(const std::string&, const std::string&, const QRLFilerOptions&,
           const QRLUserCredentials&) override {
    return hit(8);
  }
  int setFileInfo(const std::string&, const QRLFileType&, const QRLUserCredentials&) override {
    return hit(9);
  }
  int createLink(const std::string&, const std::string&, const QRLFilerOptions&,
                 const QRLUserCredentials&) override {
    return hit(10);
  }
  int readLink(const std::string&, const QRLUserCredentials&, std::string&) override {
    return hit(11);
  }
  int readPiece(QRLFileInfo&, const QRLUserCredentials&) override { return hit(12); }
  int writePiece(const QRLFileInfo&, const QRLFilerOptions&, const QRLSecurityAttributes*,
                 const QRLUserCredentials&) override {
    return hit(13);
  }
  int upload(QRLFileUploadInfo&, const QRLUserCredentials&) override { return hit(14); }
  int download(QRLFileDownloadInfo&, const QRLUserCredentials&) override { return hit(15); }

 private:
  int hit(int slot) {
    made.push_back(slot);
    return slot;
  }
};

TEST(ServiceInterfaces, FilerHasItsFifteenOperationsInOrderAndTheSessionMarker) {
  EXPECT_EQ("$SESSION$", QRLFilerBase::SESSION_DIR);

  const std::string text;
  std::string out;
  const QRLUserCredentials creds;
  const QRLFileFilter filter;
  const QRLFilerOptions options;
  const QRLSecurityAttributes attrs;
  QRLFileType entry;
  QRLFileInfo piece;
  QRLFileUploadInfo source;
  QRLFileDownloadInfo sink;
  typedef QRLFilerBase F;
  const std::vector<std::function<int(F&)> > operations = {
      [&](F& f) { return f.getFileInfo(text, 0, creds, entry); },
      [&](F& f) { return f.listDirectory(text, filter, 0, creds, entry); },
      [&](F& f) { return f.listTree(text, filter, 0, creds, entry); },
      [&](F& f) { return f.createDirectory(text, attrs, options, creds); },
      [&](F& f) { return f.createFile(text, attrs, options, creds); },
      [&](F& f) { return f.remove(text, options, creds); },
      [&](F& f) { return f.move(text, text, options, creds); },
      [&](F& f) { return f.copy(text, text, options, creds); },
      [&](F& f) { return f.setFileInfo(text, entry, creds); },
      [&](F& f) { return f.createLink(text, text, options, creds); },
      [&](F& f) { return f.readLink(text, creds, out); },
      [&](F& f) { return f.readPiece(piece, creds); },
      [&](F& f) { return f.writePiece(piece, options, &attrs, creds); },
      [&](F& f) { return f.upload(source, creds); },
      [&](F& f) { return f.download(sink, creds); },
  };
  Filer impl;
  F& service = impl;
  ASSERT_EQ(15u, operations.size());
  std::vector<int> expected;
  for (std::size_t i = 0; i < operations.size(); ++i) {
    expected.push_back(static_cast<int>(i) + 1);
    EXPECT_EQ(expected.back(), operations[i](service));
  }
  EXPECT_EQ(expected, impl.made);

  // Assigning through the interface copies nothing.
  Filer other;
  static_cast<F&>(other) = service;
  EXPECT_TRUE(other.made.empty());
  F* owned = new Filer();
  delete owned;
}

}  // namespace
