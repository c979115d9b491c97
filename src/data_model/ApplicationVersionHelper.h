#pragma once
// The running program's version information, held by a container owned by
// the application object so it lives until the program ends.

#include "VersionInfo.h"

#include <QObject>
#include <memory>

class TApplicationVersionContainer : public QObject {
    Q_OBJECT
public:
    explicit TApplicationVersionContainer(QObject* owner);
    ~TApplicationVersionContainer() override;
    TVersionInfo& Version() { return *FVersion; }

private:
    std::unique_ptr<TVersionInfo> FVersion;
};

// The version information of the running executable; created once (the
// first container among the application object's children), never freed by
// the caller.
TVersionInfo& GetAppVersionInfo();
