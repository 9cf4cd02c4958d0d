/*
 * Supplies the column list and a sample file for the course CSV help; FormatHelpDialog does the
 * layout, the showing and the closing.
 */
#include "staff/CsvImportHelpDialog.h"

QString CsvImportHelpDialog::introText() {
    return QStringLiteral(
        "Use one row per course.\n"
        "\n"
        "Required columns:\n"
        "course_name, level, duration, fee, summary\n"
        "\n"
        "Optional columns:\n"
        "intake, campus, academic_requirements, english_requirements, documents_required, tags\n"
        "\n"
        "Example:");
}

// A header and one row, 11 fields each. The quotes keep commas inside a field: without them the
// fee, the academic requirements and the tags would split the row into 16. Documents are parted by
// a pipe, tags by commas within their quotes.
QString CsvImportHelpDialog::exampleText() {
    return QStringLiteral(
        "course_name,level,duration,fee,summary,intake,campus,academic_requirements,english_requirements,"
        "documents_required,tags\n"
        "\"MSc Data Science\",Postgraduate,\"1 year\",\"GBP 24,000\",\"Advanced analytics and machine "
        "learning.\",\"September\",\"Main Campus\",\"2:1 degree in computing, maths, or related subject\","
        "\"IELTS 6.5 overall with no band below 6.0\",\"Passport|Transcripts|Personal Statement\","
        "\"Data, AI, Analytics\"");
}

CsvImportHelpDialog::CsvImportHelpDialog(QWidget* parent)
    : FormatHelpDialog(QStringLiteral("Course CSV format"), introText(), exampleText(), preferredWidth,
                       parent) {}

QCoro::Task<void> CsvImportHelpDialog::open(QWidget* context) {
    return FormatHelpDialog::open(context, new CsvImportHelpDialog(context->window()));
}
