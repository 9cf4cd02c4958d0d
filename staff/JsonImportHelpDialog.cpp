/*
 * Supplies the field list and a sample file for the course JSON help; the frame, the sizing and
 * the closing come from FormatHelpDialog.
 */
#include "staff/JsonImportHelpDialog.h"

QString JsonImportHelpDialog::introText() {
    return QStringLiteral(
        "Use a JSON array of course objects, or an object with a courses array.\n"
        "\n"
        "Required fields:\n"
        "course_name, level, duration, fee, summary\n"
        "\n"
        "Optional fields:\n"
        "intake, campus, academic_requirements, english_requirements, documents_required, tags\n"
        "\n"
        "Example:");
}

// Shows the bare array, the first of the two shapes the introduction allows. It is the same course
// as in the CSV example, but documents and tags are arrays here instead of parted text, so a
// change to one example usually belongs in both.
QString JsonImportHelpDialog::exampleText() {
    return QStringLiteral(
        "[\n"
        "  {\n"
        "    \"course_name\": \"MSc Data Science\",\n"
        "    \"level\": \"Postgraduate\",\n"
        "    \"duration\": \"1 year\",\n"
        "    \"fee\": \"GBP 24,000\",\n"
        "    \"summary\": \"Advanced analytics and machine learning.\",\n"
        "    \"intake\": \"September\",\n"
        "    \"campus\": \"Main Campus\",\n"
        "    \"academic_requirements\": \"2:1 degree in computing, maths, or related subject\",\n"
        "    \"english_requirements\": \"IELTS 6.5 overall with no band below 6.0\",\n"
        "    \"documents_required\": [\"Passport\", \"Transcripts\", \"Personal Statement\"],\n"
        "    \"tags\": [\"Data\", \"AI\", \"Analytics\"]\n"
        "  }\n"
        "]");
}

// The width is a wish: if the window allows all 640, the base leaves 640 - 2 * 24 = 592 for the
// content.
JsonImportHelpDialog::JsonImportHelpDialog(QWidget* parent)
    : FormatHelpDialog(QStringLiteral("Course JSON format"), introText(), exampleText(), preferredWidth,
                       parent) {}

QCoro::Task<void> JsonImportHelpDialog::open(QWidget* context) {
    return FormatHelpDialog::open(context, new JsonImportHelpDialog(context->window()));
}
