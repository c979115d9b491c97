#pragma once
// Controls built in code carry the names the windows are known by, so tests
// and a reader of the window's description find them.

#include <QPushButton>
#include <QRadioButton>
#include <QString>
#include <QWidget>

template <typename W>
W* NewNamed(QWidget* parent, const char* name)
{
    auto* w = new W(parent);
    if (name) w->setObjectName(QString::fromLatin1(name));
    return w;
}

// Enter in an edit must never press a button that runs an instrument command.
inline QPushButton* NewButton(QWidget* parent, const char* name)
{
    auto* b = NewNamed<QPushButton>(parent, name);
    b->setAutoDefault(false);
    return b;
}

inline QRadioButton* NewRadio(QWidget* parent, const char* name)
{
    return NewNamed<QRadioButton>(parent, name);
}
