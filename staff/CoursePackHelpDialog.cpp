/*
 * Supplies the words of the course pack help, an introduction and a JSON example of two
 * universities, and passes them to FormatHelpDialog, which lays them out, sizes the card and adds
 * the closing action. Both texts come from static functions, so the constructor can hand them to
 * the base before the object itself is built. Opening creates the dialog here and leaves the
 * showing and the waiting to the base.
 */
#include "staff/CoursePackHelpDialog.h"

// Adjacent literals join with nothing between them: only a written \n breaks a line, and a
// sentence split over two literals needs its blank at the end of the first.
QString CoursePackHelpDialog::introText() {
    return QStringLiteral(
        "Use one JSON file with a universities array. Each university entry should include either "
        "university_id or university_name, plus a courses array.\n"
        "\n"
        "This importer only updates universities that already exist in your catalogue. It does not create "
        "new university records, so it will not duplicate the university list.\n"
        "\n"
        "Best practice:\n"
        "- use university_id whenever possible\n"
        "- if you include both university_id and university_name, they must match the same existing "
        "university\n"
        "\n"
        "Example:");
}

// Staff copy this, so it has to stay valid JSON, with no comma after a last field. The first entry
// names its university by id and name and fills every course field; the second shows the least, a
// name and five fields.
QString CoursePackHelpDialog::exampleText() {
    return QStringLiteral(
        "{\n"
        "  \"universities\": [\n"
        "    {\n"
        "      \"university_id\": \"university-of-oxford\",\n"
        "      \"university_name\": \"University of Oxford\",\n"
        "      \"courses\": [\n"
        "        {\n"
        "          \"course_name\": \"MSc Statistical Science\",\n"
        "          \"level\": \"Postgraduate\",\n"
        "          \"duration\": \"10 months\",\n"
        "          \"fee\": \"GBP 34500\",\n"
        "          \"summary\": \"Advanced statistical modelling and applied analysis.\",\n"
        "          \"intake\": \"September\",\n"
        "          \"campus\": \"Oxford\",\n"
        "          \"academic_requirements\": \"Strong quantitative degree with excellent grades.\",\n"
        "          \"english_requirements\": \"IELTS 7.5 overall with 7.0 in each component.\",\n"
        "          \"documents_required\": [\"Passport\", \"Transcripts\", \"CV\"],\n"
        "          \"tags\": [\"Statistics\", \"Data\"]\n"
        "        }\n"
        "      ]\n"
        "    },\n"
        "    {\n"
        "      \"university_name\": \"University of Manchester\",\n"
        "      \"courses\": [\n"
        "        {\n"
        "          \"course_name\": \"BSc Computer Science\",\n"
        "          \"level\": \"Undergraduate\",\n"
        "          \"duration\": \"3 years\",\n"
        "          \"fee\": \"GBP 32000\",\n"
        "          \"summary\": \"Core software, systems, AI, and project work.\"\n"
        "        }\n"
        "      ]\n"
        "    }\n"
        "  ]\n"
        "}");
}

CoursePackHelpDialog::CoursePackHelpDialog(QWidget* parent)
    : FormatHelpDialog(QStringLiteral("Multi-university course pack"), introText(), exampleText(),
                       preferredWidth, parent) {}

// context must not be null: its window is asked for at once and becomes the parent whose width the
// base measures.
QCoro::Task<void> CoursePackHelpDialog::open(QWidget* context) {
    return FormatHelpDialog::open(context, new CoursePackHelpDialog(context->window()));
}
