#pragma once

#include "core/widgets/themed_label.h"

namespace lapidor {

// The heading of a group of controls inside a section: medium body text, semi-bold, 14 px of
// room above it and 2 px below.
class SectionLabel : public ThemedLabel
{
    Q_OBJECT

public:
    explicit SectionLabel(const QString &text, QWidget *parent = nullptr);
};

} // namespace lapidor
