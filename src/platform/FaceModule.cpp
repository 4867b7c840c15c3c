/*
 * Runs the face check through a C entry point looked up at run time, so this code names nothing of
 * OpenCV's. The first CheckFaces resolves the entry, and later calls reuse the stored pointer or
 * the stored reason for its absence. FaceCode turns the resulting outcome into its short text.
 */
#include "FaceModule.h"

#include <QCoreApplication>
#include <QFile>
#include <dlfcn.h>
#include <mutex>

namespace
{
using FindFacesEntry = int (*)(const QImage*, int*, char*, int);

struct Module {
    FindFacesEntry entry = nullptr;
    QString error;
};

// The module beside the program itself (never a folder the settings name: the program may run with
// the right to set the clock).
const Module& module()
{
    static Module m;
    static std::once_flag once;
    // Threads that arrive during the first load wait here until it ends. A failed load is final
    // too: its error is returned until the program restarts.
    std::call_once(once, [] {
        if (void* linked = dlsym(RTLD_DEFAULT, "presvo_find_faces")) {
            m.entry = reinterpret_cast<FindFacesEntry>(linked);
            return;
        }
        const QString path = QCoreApplication::applicationDirPath() + QStringLiteral("/libpresvo_faces.so");
        void* handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
        // The handle is never closed, because the entry points into the library for the rest of
        // the run.
        if (handle) m.entry = reinterpret_cast<FindFacesEntry>(dlsym(handle, "presvo_find_faces"));
        if (!m.entry) m.error = QStringLiteral("人臉檢查元件無法載入：") + path;
    });
    return m;
}
} // namespace

FaceFinding CheckFaces(const QImage& image)
{
    const Module& m = module();
    FaceFinding out;
    if (!m.entry) {
        out.error = m.error;
        return out;
    }
    char error[512] = {};
    const int outcome = m.entry(&image, &out.faces, error, sizeof error);
    // The outcome crosses as a plain number, so it is range-checked before the cast: 0 to 5 are
    // kept, while -1 or 6 becomes Unchecked.
    out.outcome = outcome >= 0 && outcome <= static_cast<int>(FaceOutcome::Unchecked)
                      ? static_cast<FaceOutcome>(outcome)
                      : FaceOutcome::Unchecked;
    out.error = QString::fromUtf8(error);
    return out;
}

QString FaceCode(FaceOutcome outcome)
{
    switch (outcome) {
    case FaceOutcome::One:
        return QStringLiteral("1");
    case FaceOutcome::None:
        return QStringLiteral("0");
    case FaceOutcome::Several:
        return QStringLiteral("2");
    case FaceOutcome::TooSmall:
        return QStringLiteral("S");
    case FaceOutcome::CutOff:
        return QStringLiteral("C");
    case FaceOutcome::Unchecked:
        break;
    }
    return {};
}
