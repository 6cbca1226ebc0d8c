#pragma once

class QWidget;

namespace lapidor {

// The widest a column of content grows on a wide window.
enum class ContentWidth { Form = 560, Text = 840 };

// A widget that holds content centred and at most that wide, full width on narrower windows.
QWidget *contentColumn(QWidget *content, ContentWidth width, QWidget *parent = nullptr);

} // namespace lapidor
