// A program outside the project that links the installed library.
#include <QRLFunctionalityCore/QRLFunctionalityCore.h>

#include <cstdio>
#include <cstring>

int main() {
  const char* v = QRL::functionalityCoreVersion();
  if (v == nullptr || std::strlen(v) == 0) return 1;
  std::printf("QRLFunctionalityCore %s\n", v);
  return 0;
}
