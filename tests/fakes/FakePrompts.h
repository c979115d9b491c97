#pragma once
// Scripted prompts for tests: every box is logged, and answers come from a
// queue (or a default when the queue is empty). Installs itself for its
// lifetime, so no modal box can ever block a test.

#include "Prompts.h"

#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <vector>

struct PromptLogEntry {
    enum Kind { Message, Input, OpenFile, OpenFiles, SaveFile, Directory } kind = Message;
    QString text;     // message text, or the prompt of an input, or the caption of a chooser
    QString caption;
    TMsgDlgType type = TMsgDlgType::mtInformation;
    TMsgDlgButtons buttons = 0;
    TMsgDlgBtn defaultButton = mbNone;
    QString dir;      // chooser folder or input's initial value
    QString filter;
};

class FakePrompts : public Prompts {
public:
    FakePrompts() { SetPrompts(this); }
    ~FakePrompts() override { SetPrompts(nullptr); }

    // Answers for MessageDlg, taken in order; default when empty.
    std::deque<int> messageAnswers;
    int defaultMessageAnswer = mrOk;
    // Answers for InputQuery: a value means OK with that text; an empty
    // deque cancels.
    std::deque<QString> inputAnswers;
    // Answers for the choosers (an empty text cancels).
    std::deque<QString> fileAnswers;
    std::deque<QStringList> filesAnswers;
    // The filter entry a save chooser reports as selected, in order; the
    // first entry when empty.
    std::deque<int> filterAnswers;

    std::vector<PromptLogEntry> log;
    // Called with every message box as it is shown (what else is on screen then).
    std::function<void(const PromptLogEntry&)> onMessage;

    int MessageDlg(const QString& text, TMsgDlgType type, TMsgDlgButtons buttons, TMsgDlgBtn defaultButton,
                   const QString& caption) override
    {
        PromptLogEntry e;
        e.kind = PromptLogEntry::Message;
        e.text = text;
        e.caption = caption;
        e.type = type;
        e.buttons = buttons;
        e.defaultButton = defaultButton;
        log.push_back(e);
        if (onMessage) onMessage(e);
        if (messageAnswers.empty()) return defaultMessageAnswer;
        int a = messageAnswers.front();
        messageAnswers.pop_front();
        return a;
    }
    bool InputQuery(const QString& caption, const QString& prompt, QString& value) override
    {
        PromptLogEntry e;
        e.kind = PromptLogEntry::Input;
        e.text = prompt;
        e.caption = caption;
        e.dir = value;
        log.push_back(e);
        if (inputAnswers.empty()) return false;
        value = inputAnswers.front();
        inputAnswers.pop_front();
        return true;
    }
    QString GetOpenFileName(const QString& caption, const QString& dir, const QString& filter) override
    {
        return chooser(PromptLogEntry::OpenFile, caption, dir, filter);
    }
    QStringList GetOpenFileNames(const QString& caption, const QString& dir, const QString& filter) override
    {
        PromptLogEntry e;
        e.kind = PromptLogEntry::OpenFiles;
        e.caption = caption;
        e.dir = dir;
        e.filter = filter;
        log.push_back(e);
        if (filesAnswers.empty()) return {};
        QStringList a = filesAnswers.front();
        filesAnswers.pop_front();
        return a;
    }
    QString GetSaveFileName(const QString& caption, const QString& dir, const QString& filter, bool) override
    {
        return chooser(PromptLogEntry::SaveFile, caption, dir, filter);
    }
    QString GetSaveFileNameAndFilter(const QString& caption, const QString& dir, const QString& filter,
                                     int& selectedFilter, bool) override
    {
        selectedFilter = 0;
        if (!filterAnswers.empty()) {
            selectedFilter = filterAnswers.front();
            filterAnswers.pop_front();
        }
        return chooser(PromptLogEntry::SaveFile, caption, dir, filter);
    }
    QString GetExistingDirectory(const QString& caption, const QString& dir) override
    {
        return chooser(PromptLogEntry::Directory, caption, dir, QString());
    }

    // Messages only, in order.
    std::vector<PromptLogEntry> messages() const
    {
        std::vector<PromptLogEntry> m;
        for (const auto& e : log)
            if (e.kind == PromptLogEntry::Message) m.push_back(e);
        return m;
    }

private:
    QString chooser(PromptLogEntry::Kind kind, const QString& caption, const QString& dir, const QString& filter)
    {
        PromptLogEntry e;
        e.kind = kind;
        e.caption = caption;
        e.dir = dir;
        e.filter = filter;
        log.push_back(e);
        if (fileAnswers.empty()) return {};
        QString a = fileAnswers.front();
        fileAnswers.pop_front();
        return a;
    }
};
