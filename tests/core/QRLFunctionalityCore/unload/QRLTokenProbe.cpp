// A module loaded at run time by the unload test: it pulls the library in
// and answers on the calling thread's token.

#include <QRLFunctionalityCore/QRLToken.h>

#define QRL_PROBE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

bool sameToken(const QRL::QRLToken& a, const QRL::QRLToken& b) {
    return a.user == b.user && a.groups == b.groups && a.restrictedGroups == b.restrictedGroups &&
           a.strings == b.strings && a.authName == b.authName;
}

QRL::QRLToken replacement() {
    QRL::QRLToken t;
    t.user = QRL::QRLSID("S-1-5-21-7-8-9-1001");
    for (int i = 0; i < 8; ++i) {
        t.groups.insert(QRL::QRLSID("S-1-5-21-7-8-9-" + std::to_string(2000 + i)));
        t.strings.insert("a string long enough to live on the heap, number " + std::to_string(i));
    }
    return t;
}

}  // namespace

// 0 when the calling thread's token is the agent token.
QRL_PROBE_EXPORT int qrlTokenProbeIsAgent() {
    return sameToken(QRL::QRLToken::getCurrent(), QRL::QRLToken::getAgentToken()) ? 0 : 1;
}

// Replaces the calling thread's token by a larger one; 0 when it shows.
QRL_PROBE_EXPORT int qrlTokenProbeReplace() {
    const QRL::QRLToken wanted = replacement();
    QRL::QRLToken::setCurrent(wanted);
    return sameToken(QRL::QRLToken::getCurrent(), wanted) ? 0 : 1;
}
