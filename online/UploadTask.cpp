/*
 * Supplies the steps an upload goes through around its transfer: converting the recording, fitting
 * the artwork and writing it to a file, reading the last answer and deleting what was temporary.
 * Status and progress go to the service task, and the same task is polled for cancellation. The
 * two static callbacks get the upload back from an untyped pointer and answer whether the work
 * should go on. Failures are recorded in the UploadResult the caller passes in.
 */
#include "online/UploadTask.h"

#include "online/ServiceTask.h"
#include "online/ui/Artwork.h"

#include <cmath>

namespace remote_media
{
namespace
{
// A path that is not absolute names no file here; juce::File would misread it.
juce::File fileAt (const juce::String& path)
{
    return juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();
}

constexpr int artworkStreamBufferBytes = 32768;
} // namespace

void UploadTask::setStatus (const juce::String& text)
{
    if (serviceTask != nullptr)
        serviceTask->setStatus (text, true);
}

void UploadTask::setProgress (double fraction)
{
    if (serviceTask != nullptr)
        serviceTask->setProgress (static_cast<float> (fraction * 100.0), true);
}

bool UploadTask::isCancelled() const
{
    // Having no task counts as cancelled, so a callback that runs before begin returns false and
    // stops its work.
    return serviceTask == nullptr || ! serviceTask->shouldContinue();
}

bool UploadTask::transcodeProgressCallback (void* task, int64_t position, int64_t length)
{
    // The cast holds only if the pointer was an UploadTask* when it became void*, as the this
    // passed by convert is.
    auto& upload = *static_cast<UploadTask*> (task);

    // A length of 0 (an empty or not yet measured source) has no fraction to show.
    if (length > 0)
        upload.setProgress (static_cast<double> (position) / static_cast<double> (length));

    upload.setStatus (juce::translate ("Transcoding"));
    return ! upload.isCancelled();
}

bool UploadTask::uploadProgressCallback (void* task, int bytesSent, int totalBytes)
{
    auto& upload = *static_cast<UploadTask*> (task);

    // The casts to double keep the division from truncating to 0: 512 of 2048 bytes give 0.25,
    // which setProgress reports as 25 percent.
    if (totalBytes > 0)
        upload.setProgress (static_cast<double> (bytesSent) / static_cast<double> (totalBytes));

    upload.setStatus (juce::translate ("Uploading"));
    return ! upload.isCancelled();
}

juce::Image UploadTask::fitArtwork (const juce::Image& picture, int maxWidth, int maxHeight)
{
    const int width = picture.getWidth();
    const int height = picture.getHeight();

    // An invalid picture measures 0 by 0 and leaves here, before its sides are used as divisors. A
    // limit below 1 leaves too, since jlimit needs its lower bound of 1 not to exceed the upper
    // one.
    if (! picture.isValid() || maxWidth <= 0 || maxHeight <= 0 || (width <= maxWidth && height <= maxHeight))
        return picture;

    // Scaling by the tighter limit keeps the aspect and brings both sides within bounds,
    // so a wide picture is reduced as well as a tall one.
    const double scale = juce::jmin (static_cast<double> (maxWidth) / width, static_cast<double> (maxHeight) / height);
    // For 1600 x 900 within 500 x 500 the scale is min(0.3125, 0.556) = 0.3125, giving 500 x 281.
    // The lower bound of 1 matters for very thin pictures: 2000 x 1 would otherwise round to a
    // height of 0.
    const int fittedWidth = juce::jlimit (1, maxWidth, static_cast<int> (std::lround (width * scale)));
    const int fittedHeight = juce::jlimit (1, maxHeight, static_cast<int> (std::lround (height * scale)));

    return picture.rescaled (fittedWidth, fittedHeight, juce::Graphics::mediumResamplingQuality);
}

juce::File UploadTask::writeTemporaryArtwork (const juce::Image& picture)
{
    if (! picture.isValid())
        return {};

    // This only picks an unused name; the file comes into being when the stream opens it.
    const auto file = juce::File::createTempFile ("artwork.png");

    if (! file.getParentDirectory().createDirectory())
        return {};

    // The inner scope closes the stream before the file is deleted or handed back, as some systems
    // refuse to delete an open file.
    bool written = false;
    {
        juce::FileOutputStream stream (file, artworkStreamBufferBytes);

        if (stream.openedOk())
        {
            juce::PNGImageFormat png;
            written = png.writeImageToStream (picture, stream);
            // Buffered bytes may fail only when they reach the disk, so the status is read after
            // the flush.
            stream.flush();
            written = written && stream.getStatus().wasOk();
        }
    }

    if (! written)
    {
        file.deleteFile();
        return {};
    }

    return file;
}

bool UploadTask::convert (const UploadDetails& details, const transcode::MetadataList& trackList,
                          transcode::ConversionJob::ProgressCallback callback, UploadResult& result)
{
    // The paths are compared as text, so two spellings of one path count as different and lead to
    // a conversion.
    if (details.uploadFile == details.sourceFile)
        return true;

    const auto source = fileAt (details.sourceFile);
    const auto target = fileAt (details.uploadFile);
    bool converted = false;

    if (source != juce::File() && target != juce::File())
    {
        // A null job leaves converted false and ends in the failure below, as does a path that is
        // not absolute.
        if (auto job = transcode::Manager::getInstance().createJob (source, target, details.transcodeOption, trackList))
            converted = job->run (callback, this);
    }

    // A stop may arrive just as the job completes, so even a finished conversion is refused once
    // the upload is cancelled.
    if (converted && ! isCancelled())
        return true;

    // The file named for sending is not the recording when the conversion did not
    // complete, so nothing is sent.
    result.error = true;
    result.message = isCancelled() ? juce::translate ("Upload has been cancelled.")
                                   : juce::translate ("The recording could not be converted for upload.");
    return false;
}

juce::Image UploadTask::prepareArtwork (const UploadDetails& details, int maxWidth, int maxHeight)
{
    if (details.useDefaultArtwork)
        return fitArtwork (getDefaultArtwork (false), maxWidth, maxHeight);

    return fitArtwork (details.artwork, maxWidth, maxHeight);
}

void UploadTask::readAnswer (const juce::String& answer, UploadResult& result)
{
    if (answer.isEmpty())
    {
        result.error = true;
        result.message = juce::translate ("Upload has been cancelled.");
        return;
    }

    result.parse (answer);
}

void UploadTask::removeTemporaryFiles (const UploadDetails& details, const juce::File& artworkFile)
{
    // Equal paths mean that uploadFile is the user's own recording, which must not be deleted.
    if (details.uploadFile != details.sourceFile)
        fileAt (details.uploadFile).deleteFile();

    if (artworkFile != juce::File())
        artworkFile.deleteFile();
}

const UploadResult& getSharedFailedResult()
{
    // Built on the first call; C++ guarantees that concurrent first callers construct it only
    // once.
    static const UploadResult failed (false);
    return failed;
}
} // namespace remote_media
