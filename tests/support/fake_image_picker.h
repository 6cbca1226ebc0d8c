#pragma once

#include "core/platform/image_picker.h"

#include <QList>

namespace lapidor::test {

// ImagePicker that answers from a queue the test fills; with nothing queued the user counts
// as having cancelled. Every call is recorded.
class FakeImagePicker : public ImagePicker
{
public:
    struct Call
    {
        ImageSource source;
        QSize maxSize;
        int quality;
    };

    QCoro::Task<std::optional<PickedFile>> pickImage(
        ImageSource source, QSize maxSize, int quality) override;

    void queueAnswer(const PickedFile &file) { m_answers.append(file); }
    void queueCancel() { m_answers.append(std::nullopt); }

    QList<Call> calls() const { return m_calls; }

private:
    QList<std::optional<PickedFile>> m_answers;
    QList<Call> m_calls;
};

} // namespace lapidor::test
