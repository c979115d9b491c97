#pragma once
// The hourglass for the length of a scope, also when it ends by an
// exception; nothing without a GUI application (tests, headless tools).

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>

class BusyCursor {
public:
    BusyCursor()
    {
        if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
            QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
            m_set = true;
        }
    }
    ~BusyCursor()
    {
        if (m_set) QGuiApplication::restoreOverrideCursor();
    }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;

private:
    bool m_set = false;
};
