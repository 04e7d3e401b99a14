/*
 * Saves the window's list and gongs as a unit bundle through a chain of asynchronous steps. A
 * detached thread loads and checks the files, then the message thread asks about the list, each
 * doubtful gong, the model and the destination, and a second detached thread makes the bundle. One
 * shared Save object carries the state through the chain, and each callback holds a reference to
 * it. The threads and the message thread use that state in turn, each handing over before the
 * other goes on, which is why it has no lock.
 */
#include "WindowBundleSave.h"

#include "BundleModelDialog.h"
#include "Questions.h"

#include <audio/Mp3Check.h>
#include <jobs/JobLog.h>
#include <jobs/LocalFiles.h>
#include <jobs/PhoneListText.h>
#include <jobs/UnitMake.h>

#include <memory>
#include <thread>

namespace vx40::ui
{

namespace
{
    /** One save, from its files' reading to its end: kept alive by the steps' callbacks. */
    struct Save : std::enable_shared_from_this<Save>
    {
        // Becomes null when the component is deleted, which can happen while a thread works or a
        // question is open; the steps test it before they use it.
        juce::Component::SafePointer<juce::Component> around;
        WindowBundleRequest request;
        jobs::MadeBundleSources sources;
        juce::StringArray notMp3;   // the gongs' device names that fail the MP3 check, asked about in turn
        bool listHoldsNoNumber = false;

        // `tellToo` is false where the user cancelled, since a warning box would only repeat their
        // own choice; `ended` gets the status either way.
        void end (const juce::String& status, bool saved, bool tellToo)
        {
            if (tellToo && ! saved && around != nullptr)
                tell (*around, "Unit Bundle Not Saved", status, juce::MessageBoxIconType::WarningIcon);

            if (request.ended != nullptr)
                request.ended (status, saved);
        }

        /** Off the message thread: a long gong takes a while to check. */
        void readAndCheck()
        {
            auto self = shared_from_this();

            std::thread ([self]
            {
                // An empty path means the panel has no file, and is passed on as no value rather
                // than as a path to open.
                const auto path = [] (const juce::String& p) { return p.isEmpty() ? std::nullopt : std::optional<std::string> (p.toStdString()); };
                auto refused = jobs::loadMadeBundleFiles (std::nullopt, path (self->request.gongPath), path (self->request.secondGongPath),
                                                          self->sources);

                if (! refused.has_value())
                {
                    if (self->request.listText.has_value())
                    {
                        self->sources.listBytes = self->request.listText->toStdString();
                        self->listHoldsNoNumber = jobs::isEmptyPhoneList (*self->sources.listBytes);
                    }

                    if (self->sources.gongBytes && ! audio::checkMp3Bytes (*self->sources.gongBytes).decodes)
                        self->notMp3.add ("gong.mp3");
                    if (self->sources.secondGongBytes && ! audio::checkMp3Bytes (*self->sources.secondGongBytes).decodes)
                        self->notMp3.add ("gongR.mp3");
                }

                // Dialogs and `ended` belong on the message thread, so the outcome is carried back
                // there, with `refused` copied because this thread's stack will be gone.
                juce::MessageManager::callAsync ([self, refused]
                {
                    if (refused.has_value())
                        self->end (juce::String::fromUTF8 (refused->status.c_str()), false, true);
                    else
                        self->askAboutList();
                });
            }).detach();
        }

        void askAboutList()
        {
            if (! listHoldsNoNumber)
                return askAboutGongs();

            askThen ("List Without Numbers",
                     "The editor's list holds no phone number. A bundle with it empties the list of every unit it is applied to. "
                     "Put it in the bundle anyway?",
                     [] (Save& s) { s.askAboutGongs(); });
        }

        void askAboutGongs()
        {
            if (notMp3.isEmpty())
                return askModel();

            // Copied and taken off the list before asking, so that each Yes returns here with one
            // name fewer: two doubtful gongs give two questions, and the empty list then leads on
            // to the model.
            const auto name = notMp3[0];
            notMp3.remove (0);
            const auto& file = name == "gong.mp3" ? request.gongPath : request.secondGongPath;

            askThen ("Not an MP3 File",
                     juce::File (file).getFileName() + " (" + name + ") does not look like an MP3 file. Put it in the bundle anyway?",
                     [] (Save& s) { s.askAboutGongs(); });
        }

        /** Asks `message`; on Yes (every question answered so: forced), `next` once the box has gone. */
        void askThen (const juce::String& title, const juce::String& message, std::function<void (Save&)> next)
        {
            if (around == nullptr)
                return;

            Question q;
            q.title = title;
            q.message = message;
            q.icon = juce::MessageBoxIconType::WarningIcon;
            q.returnAnswersNo = true;

            auto self = shared_from_this();
            ask (*around, q, [self, next] (int answer)
            {
                // Only answer 1 goes on; any other answer, or a window closed meanwhile, ends the
                // save without a warning box.
                if (answer != 1 || self->around == nullptr)
                    return self->end ("Unit bundle not saved", false, false);

                // Stays set for the rest of the save, so one Yes is enough for makeUnitBundle to
                // receive it with the sources.
                self->sources.force = true;
                whenQuestionHasGone (*self->around, [self, next] { next (*self); });
            });
        }

        void askModel()
        {
            auto self = shared_from_this();
            // Shared by both ways of asking below, and it holds `self`, so the save lives on while
            // a dialog that answers later is open.
            const auto answered = [self] (const juce::String& model)
            {
                if (model.isEmpty())
                    return self->end ("Unit bundle not saved", false, false);

                self->sources.model = model.toStdString();
                // chooseDestination must hold a function by now: it is called directly, on the
                // thread that delivered the answer, and its result goes straight to saveTo.
                self->saveTo (self->request.chooseDestination());
            };

            if (request.askModel != nullptr)
            {
                request.askModel (request.models, answered);
            }
            else if (around != nullptr)
            {
                // The menu the command came from may still stand on the window
                // (no compositor keeps what lay under it): drawn over first.
                whenQuestionHasGone (*around, [self, answered]
                {
                    if (self->around != nullptr)
                        BundleModelDialog::show (*self->around, self->request.models, answered);
                });
            }
        }

        void saveTo (const juce::File& destination)
        {
            if (destination == juce::File())
                return end ("Unit bundle not saved", false, false);

            // Off the message thread as the first check was: the job checks
            // the gongs again (a long one takes a while) and writes the bundle.
            auto self = shared_from_this();
            const auto path = destination.getFullPathName().toStdString();
            const auto version = request.programVersion.toStdString();

            std::thread ([self, path, version]
            {
                const auto made = jobs::makeUnitBundle (jobs::LocalPath { path }, self->sources, jobs::timestampNow(), version);

                juce::MessageManager::callAsync ([self, made]
                {
                    // Here `tellToo` is true: a failed write is news to the user and gets the box,
                    // while a success is reported through `ended` alone.
                    self->end (juce::String::fromUTF8 (made.status.c_str()), made.succeeded(), true);
                });
            }).detach();
        }
    };
}

void saveWindowAsBundle (juce::Component& around, WindowBundleRequest request)
{
    // Save has to be owned by a shared_ptr from the start, because its steps call
    // shared_from_this.
    auto save = std::make_shared<Save>();
    save->around = &around;
    save->request = std::move (request);

    // With nothing to put in the bundle no thread is started, and `ended` is called before this
    // function returns.
    if (! save->request.listText && save->request.gongPath.isEmpty() && save->request.secondGongPath.isEmpty())
        return save->end ("Unit bundle not saved: the window holds no list and no gong file", false, true);

    // The local pointer goes when this returns; the copy held by the thread keeps the save alive
    // from here.
    save->readAndCheck();
}

} // namespace vx40::ui
