#include <QRLFunctionalityCore/QRLURI.h>
#include <gtest/gtest.h>

#include <string>

namespace {

using QRL::QRLURI;

struct UriCase {
  std::string text;
  bool valid;
  std::string type;
  std::string path;
};

TEST(URI, SplitsAtTheFirstSeparatorAfterATypeOfTwoOrMoreCharacters) {
  const UriCase cases[] = {
      {"backup://x/y", true, "backup", "x/y"},
      {"ab://", true, "ab", ""},
      {"ab://c://d", true, "ab", "c://d"},
      {"a://x", false, "", ""},
      {"://x", false, "", ""},
      {"nosep", false, "", ""},
      {"ab:/x", false, "", ""},
      {"", false, "", ""},
  };
  for (const UriCase& c : cases) {
    QRLURI uri;
    uri.setUri("old://value");
    uri.setUri(c.text);
    EXPECT_EQ(c.valid, uri.isValid()) << c.text;
    EXPECT_EQ(c.type, uri.getUriType()) << c.text;
    EXPECT_EQ(c.path, uri.getUriPath()) << c.text << ": an invalid text clears both parts";
    EXPECT_EQ(c.valid ? c.text : "", uri.getUri()) << c.text;
  }
}

TEST(URI, PartsSetDirectlyAreTakenAsGiven) {
  QRLURI uri;
  EXPECT_FALSE(uri.isValid());
  EXPECT_EQ("", uri.getUri());
  uri.setUriPath("p");
  EXPECT_EQ("", uri.getUri()) << "a path without a type is no URI";
  uri.setUriType("x");
  EXPECT_EQ("x://p", uri.getUri());
  const QRLURI copy(uri);
  EXPECT_EQ("x://p", copy.getUri());
}

}  // namespace
