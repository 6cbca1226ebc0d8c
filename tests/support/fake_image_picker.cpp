/*
 * Records each request, then hands out the queued answers oldest first, or no image once none are
 * left.
 */
#include "support/fake_image_picker.h"

namespace lapidor::test {

QCoro::Task<std::optional<PickedFile>> FakeImagePicker::pickImage(
    ImageSource source, QSize maxSize, int quality)
{
    m_calls.append({ source, maxSize, quality });
    if (m_answers.isEmpty())
        co_return std::nullopt;
    co_return m_answers.takeFirst();
}

} // namespace lapidor::test
