#pragma once

#include "frameset/ui/dialogs.h"

#include <QString>
#include <QStringList>
#include <deque>
#include <vector>

// Answers dialogs from a script and records what was asked. Install with
// ScopedDialogs so every test leaves the previous instance in place.
class ScriptedDialogs : public Dialogs {
public:
    struct Message {
        QString Title;
        QString Text;
        TMsgDlgType Type;
    };
    struct FileRequest {
        bool Save;
        TFileDialogOptions Options;
    };
    struct FileAnswer {
        bool Accept;
        QStringList Files;
    };

    // Answers for questions, in order; unscripted messages answer Ok
    // (Cancel for a confirmation, so nothing is lost by accident).
    std::deque<TModalResult> Answers;
    std::deque<FileAnswer> FileAnswers;  // unscripted file dialogs cancel

    std::vector<Message> Messages;
    std::vector<FileRequest> FileRequests;

    TModalResult MessageDlg(const QString& title, const QString& text, TMsgDlgType type) override
    {
        Messages.push_back({title, text, type});
        if (!Answers.empty()) {
            TModalResult r = Answers.front();
            Answers.pop_front();
            return r;
        }
        return type == TMsgDlgType::Confirmation ? TModalResult::Cancel : TModalResult::Ok;
    }
    bool OpenFileNames(const TFileDialogOptions& options, QStringList& chosen) override
    {
        FileRequests.push_back({false, options});
        return Next(chosen);
    }
    bool SaveFileName(const TFileDialogOptions& options, QString& chosen) override
    {
        FileRequests.push_back({true, options});
        QStringList files;
        bool ok = Next(files);
        if (ok && !files.isEmpty())
            chosen = files.front();
        return ok;
    }

private:
    bool Next(QStringList& chosen)
    {
        if (FileAnswers.empty())
            return false;
        FileAnswer a = FileAnswers.front();
        FileAnswers.pop_front();
        if (a.Accept)
            chosen = a.Files;
        return a.Accept;
    }
};

class ScopedDialogs {
public:
    explicit ScopedDialogs(Dialogs* d) : FPrevious(&Dialogs::Current()) { Dialogs::SetCurrent(d); }
    ~ScopedDialogs() { Dialogs::SetCurrent(FPrevious); }

private:
    Dialogs* FPrevious;
};

// Installs itself for its lifetime and keeps the text of every default
// error box shown meanwhile, in order, in the vector it is given. Other
// messages are answered as ScriptedDialogs answers them.
class ErrorBoxRecorder : public ScriptedDialogs {
public:
    explicit ErrorBoxRecorder(std::vector<QString>& texts) : FTexts(texts), FScope(this) {}

    TModalResult MessageDlg(const QString& title, const QString& text, TMsgDlgType type) override
    {
        if (type == TMsgDlgType::Error && title == QStringLiteral("Quarn 2.0"))
            FTexts.push_back(text);
        return ScriptedDialogs::MessageDlg(title, text, type);
    }

private:
    std::vector<QString>& FTexts;
    ScopedDialogs FScope;
};
