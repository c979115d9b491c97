/*
 * Provides the fallback used when no prompt implementation is installed. It prints each message to
 * stderr and answers with the default button or, without one, the first of Cancel, No and OK that
 * is offered. Every input box and file chooser reports cancellation.
 */
#include "Prompts.h"

#include <cstdio>

namespace {

class HeadlessPrompts final : public Prompts {
public:
    int MessageDlg(const QString& text, TMsgDlgType, TMsgDlgButtons buttons, TMsgDlgBtn defaultButton,
                   const QString&) override
    {
        std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
        // For example, Yes|No with default No returns mrNo (7), and Yes|No without a default also
        // gives mrNo, since Cancel is absent.
        if (defaultButton != mbNone) return resultOf(defaultButton);
        if (buttons & mbCancel) return mrCancel;
        if (buttons & mbNo) return mrNo;
        if (buttons & mbOK) return mrOk;
        return mrCancel;
    }
    bool InputQuery(const QString&, const QString&, QString&) override { return false; }
    QString GetOpenFileName(const QString&, const QString&, const QString&) override { return {}; }
    QStringList GetOpenFileNames(const QString&, const QString&, const QString&) override { return {}; }
    QString GetSaveFileName(const QString&, const QString&, const QString&, bool) override { return {}; }
    QString GetExistingDirectory(const QString&, const QString&) override { return {}; }

private:
    static int resultOf(TMsgDlgBtn b)
    {
        switch (b) {
        case mbYes: return mrYes;
        case mbNo: return mrNo;
        case mbOK: return mrOk;
        case mbCancel: return mrCancel;
        case mbAbort: return mrAbort;
        case mbRetry: return mrRetry;
        case mbIgnore: return mrIgnore;
        case mbAll: return mrAll;
        case mbNoToAll: return mrNoToAll;
        case mbYesToAll: return mrYesToAll;
        case mbClose: return mrClose;
        // Any value that is not a single listed button counts as Cancel.
        default: return mrCancel;
        }
    }
};

HeadlessPrompts g_headless;
Prompts* g_prompts = nullptr;

}  // namespace

Prompts& GetPrompts()
{
    return g_prompts ? *g_prompts : g_headless;
}

void SetPrompts(Prompts* p)
{
    // The caller keeps ownership, so p must outlive its installation or be replaced first.
    g_prompts = p;
}
