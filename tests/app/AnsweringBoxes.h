#pragma once
// The program's boxes answered as the agent would, by what they ask: each
// text kept, in order, for the test to look at.

#include "core/Prompt.h"

#include <QString>
#include <QStringList>
#include <algorithm>
#include <functional>
#include <optional>
#include <string>

namespace apptest {

class AnsweringBoxes : public core::Prompt {
  public:
    // The answer to a box by its text and style; none: the box's default answer.
    using Rule = std::function<std::optional<int>(const QString& text, int style)>;

    explicit AnsweringBoxes(Rule rule) : rule_(std::move(rule)), previous_(core::installPrompt(this)) {}
    ~AnsweringBoxes() override { core::installPrompt(previous_); }
    AnsweringBoxes(const AnsweringBoxes&) = delete;
    AnsweringBoxes& operator=(const AnsweringBoxes&) = delete;

    int message(const QString& text, int style, const QString&) override {
        texts << text;
        if (const std::optional<int> answer = rule_(text, style)) return *answer;
        return core::defaultAnswer(style);
    }
    std::optional<QString> input(const QString&, const QString&, const QString& defaultText) override {
        return defaultText;
    }

    // How many texts hold `part`.
    int count(const QString& part) const {
        return int(
            std::count_if(texts.begin(), texts.end(), [&](const QString& t) { return t.contains(part); }));
    }
    // The first text that holds `part` (empty: none).
    QString with(const QString& part) const {
        for (const QString& t : texts)
            if (t.contains(part)) return t;
        return {};
    }
    // Every text, for a failure's message.
    std::string all() const { return texts.join(" | ").toStdString(); }

    QStringList texts;

  private:
    Rule rule_;
    core::Prompt* previous_;
};

}  // namespace apptest
