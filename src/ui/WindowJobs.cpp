#include "WindowJobs.h"

#include <jobs/GongFromFile.h>
#include <jobs/LocalFiles.h>
#include <protocol/FileText.h>

namespace vx40::ui
{

void WindowJobs::readPhoneNumbers()
{
    if (isTransferRunning())
        return;   // the buttons are disabled meanwhile

    const auto deviceFile = phoneList.getDeviceFileName();

    auto job = newJob (jobs::JobKind::readList, deviceFile);
    job.startText = "Reading...";
    job.action = "Reading " + deviceFile;
    job.work = [port = portSelector.selectedPort(), file = deviceFile.toStdString()] (const jobs::JobMonitor& monitor)
    {
        return jobs::readPhoneList (port, file, monitor);
    };
    job.whenSucceeded = [this] (const jobs::JobResult& read)
    {
        const auto text = protocol::extractFileText (read.data);
        phoneList.setText (juce::String::fromUTF8 (text.data(), (int) text.size()));
    };

    jobRunner.start (std::move (job));
}

void WindowJobs::writePhoneNumbers()
{
    const auto deviceFile = phoneList.getDeviceFileName();

    // The editor is read-only while the job runs: what it shows is what is written.
    const auto text = phoneList.getText();

    auto job = newJob (jobs::JobKind::writeList, deviceFile);
    job.startText = "Writing " + deviceFile + "...";
    job.action = "Writing " + deviceFile;
    job.work = [port = portSelector.selectedPort(), file = deviceFile.toStdString(),
                bytes = text.toStdString()] (const jobs::JobMonitor& monitor)
    {
        return jobs::writePhoneList (port, file, jobs::DeviceBytes { bytes }, monitor);
    };
    job.whenSucceeded = [this, text] (const jobs::JobResult&)
    {
        phoneList.setWritten (text);
    };

    jobRunner.start (std::move (job));
}

void WindowJobs::writeGong (const juce::String& localPath, jobs::GongSlot slot)
{
    const juce::String deviceFile (jobs::gongDeviceFile (slot));
    settings.setGongFile (slot == jobs::GongSlot::first ? 0 : 1, localPath);

    // The local file is read on the worker, once, at the start of the job:
    // the bytes read are the bytes written, and a file that cannot be read
    // leaves the device's gong as it is.
    auto job = newJob (jobs::JobKind::writeGong, deviceFile);
    job.localFile = localPath;
    job.startText = "Writing " + deviceFile + "...";

    // With the check on, the read-back says "Checking gong.mp3" when it starts
    // (JobController) and counts the file's bytes again.
    const auto check = settings.checkGongAfterWriting() ? jobs::GongCheck::readBack : jobs::GongCheck::none;
    job.action = "Writing " + deviceFile;
    job.work = [port = portSelector.selectedPort(), slot, path = localPath.toStdString(), check] (const jobs::JobMonitor& monitor)
    {
        return jobs::writeGongFromFile (port, slot, path, monitor, check);
    };

    jobRunner.start (std::move (job));
}

DeviceGongAccess WindowJobs::deviceGongAccess (jobs::GongSlot slot)
{
    DeviceGongAccess access;
    access.deviceFile = jobs::gongDeviceFile (slot);
    access.read = [this, slot] (std::function<void (const jobs::JobResult&)> whenDone)
    {
        return readGongForPreview (slot, std::move (whenDone));
    };

    // Jobs run one at a time: the one running is the preview's read.
    access.stopReading = [this] { jobRunner.requestCancel(); };
    access.save = [this, slot] (const std::string& bytes) { return saveGongBytes (slot, bytes); };
    return access;
}

bool WindowJobs::readGongForPreview (jobs::GongSlot slot, std::function<void (const jobs::JobResult&)> whenDone)
{
    if (isTransferRunning())
        return false;

    const juce::String deviceFile (jobs::gongDeviceFile (slot));

    // Into memory only: the preview plays it, and saves it when asked.
    auto job = newJob (jobs::JobKind::readGong, deviceFile);
    job.startText = "Reading " + deviceFile + "...";
    job.action = "Reading " + deviceFile;
    job.work = [port = portSelector.selectedPort(), slot] (const jobs::JobMonitor& monitor)
    {
        return jobs::readGong (port, slot, monitor);
    };
    // A save of what it read (an empty gong too) names the port it came from in the job log.
    job.whenEnded = [this, slot, port = job.port, whenDone = std::move (whenDone)] (const jobs::JobResult& result)
    {
        previewReadPort[slot == jobs::GongSlot::first ? 0 : 1] = port;

        if (whenDone != nullptr)
            whenDone (result);
    };

    return jobRunner.start (std::move (job));
}

juce::String WindowJobs::saveGongBytes (jobs::GongSlot slot, const std::string& bytes)
{
    const auto destination = chooseGongSaveFile (slot);

    if (destination == juce::File())
    {
        if (! isTransferRunning())
            statusBar.setText ("Gong file not saved");

        return "Gong file not saved";
    }

    const auto started = juce::Time::getMillisecondCounterHiRes();
    auto saved = jobs::saveLocalFile (jobs::LocalPath { destination.getFullPathName().toStdString() }, jobs::DeviceBytes { bytes },
                                      jobs::LocalFileKind::gong);
    const auto seconds = (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;

    // Where it went: the dialog that said so has gone.
    if (saved.succeeded())
    {
        jobs::StatusDetails where;
        where.localPath = destination.getFullPathName().toStdString();
        saved.status = jobs::statusText (jobs::JobStep::saveGongFile, jobs::Cause::none, where);
        saved.fileBytes = bytes.size();
    }

    const auto status = juce::String::fromUTF8 (saved.status.c_str());

    if (! isTransferRunning())
        statusBar.setText (status);

    // In the job log as the shortcut's save is, with the port the gong was read from.
    auto job = newJob (jobs::JobKind::saveGong, jobs::gongDeviceFile (slot));
    job.port = previewReadPort[slot == jobs::GongSlot::first ? 0 : 1];
    job.localFile = destination.getFullPathName();
    jobRunner.record (job, saved, seconds);

    return status;
}

void WindowJobs::saveGong()
{
    // The dialog comes first: a cancelled dialog costs nothing on the device.
    const auto destination = chooseGongSaveFile (jobs::GongSlot::first);

    if (destination == juce::File())
    {
        statusBar.setText ("Gong file not saved");
        return;
    }

    const auto slot = jobs::GongSlot::first;
    const juce::String deviceFile (jobs::gongDeviceFile (slot));

    // saveGong writes the local file only when the read is whole, as a whole.
    auto job = newJob (jobs::JobKind::saveGong, deviceFile);
    job.localFile = destination.getFullPathName();
    job.startText = "Reading " + deviceFile + "...";
    job.action = "Reading " + deviceFile;
    job.work = [port = portSelector.selectedPort(), slot, path = destination.getFullPathName().toStdString()]
               (const jobs::JobMonitor& monitor)
    {
        return jobs::saveGong (port, slot, path, monitor);
    };

    jobRunner.start (std::move (job));
}

juce::File WindowJobs::chooseGongSaveFile (jobs::GongSlot slot)
{
    const auto chosen = collaborators.chooseGongSaveFile (jobs::gongDeviceFile (slot), settings.lastSaveFolder());

    // The next save starts where this one went.
    if (chosen != juce::File())
        settings.setLastSaveFolder (chosen.getParentDirectory());

    return chosen;
}

} // namespace vx40::ui
