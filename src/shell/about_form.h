// The widgets of the About and Technical Support windows over their logic.
#pragma once

#include "shell/about.h"

#include <QDialog>

namespace qv {

class QuorAboutUs : public QDialog {
public:
    explicit QuorAboutUs(QuorAboutUsForm& form, QWidget* parent = nullptr);
};

class QuorSup : public QDialog {
public:
    explicit QuorSup(QuorSupForm& form, QWidget* parent = nullptr);
};

} // namespace qv
