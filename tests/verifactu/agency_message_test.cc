#include "verifactu/agency_message.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/verifactu/sending_fixture.h"

namespace torvane {
namespace {

using sending_fixture::AnswerXml;
using sending_fixture::FaultXml;

TEST(AgencyMessageTest, RequestIsTheFilesElementInAnEnvelope) {
  const std::string element =
      "<sfLR:RegFactuSistemaFacturacion xmlns:sfLR=\"urn:lr\">\n<sfLR:Cabecera/>\n"
      "</sfLR:RegFactuSistemaFacturacion>";
  std::string why;
  const std::optional<std::string> request =
      SoapRequestOf("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + element + "\n", &why);
  ASSERT_TRUE(request.has_value()) << why;
  EXPECT_TRUE(
      request->starts_with("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                           "<soapenv:Envelope "
                           "xmlns:soapenv=\"http://schemas.xmlsoap.org/soap/envelope/\">"))
      << *request;
  EXPECT_NE(request->find("<soapenv:Body>\n" + element + "\n</soapenv:Body>"), std::string::npos)
      << *request;
  // What the reader sees: the envelope, its header and body, the request.
  for (const char* refused : {"", "<?xml version=\"1.0\"", "<?xml version=\"1.0\"?><other/>",
                              "<?xml version=\"1.0\"?><sfLR:RegFactuSistemaFacturacionX/>"}) {
    EXPECT_FALSE(SoapRequestOf(refused, &why).has_value()) << refused;
  }
}

TEST(AgencyMessageTest, ReadsAnswersFaultsAndTellsUnreadableBodies) {
  const AgencyAnswer partly = ReadAgencyAnswer(
      AnswerXml("ParcialmenteCorrecto", "A1B2C3D4E5F6G7H8", 30,
                {{1}, {2, "AceptadoConErrores", "2005"}, {3, "Incorrecto", "3000", "Correcta"}}));
  ASSERT_EQ(partly.kind, AnswerKind::kAnswer) << partly.why;
  EXPECT_EQ(partly.csv, "A1B2C3D4E5F6G7H8");
  EXPECT_EQ(partly.submission_state, "ParcialmenteCorrecto");
  EXPECT_EQ(partly.wait_seconds, 30);
  EXPECT_EQ(partly.presented_at, "2027-01-02T10:00:00+01:00");
  ASSERT_EQ(partly.lines.size(), 3u);
  EXPECT_EQ(partly.lines[0].invoice_number, "A-1");
  EXPECT_EQ(partly.lines[0].issue_date, "01-01-2027");
  EXPECT_EQ(partly.lines[0].operation, "Alta");
  EXPECT_EQ(partly.lines[1].state, "AceptadoConErrores");
  EXPECT_EQ(partly.lines[1].code, "2005");
  EXPECT_EQ(partly.lines[1].text, "Texto 2005");
  EXPECT_EQ(partly.lines[2].duplicate_state, "Correcta");

  const AgencyAnswer none =
      ReadAgencyAnswer(AnswerXml("Incorrecto", "", -1, {{1, "Incorrecto", "1109"}}));
  ASSERT_EQ(none.kind, AnswerKind::kAnswer) << none.why;
  EXPECT_EQ(none.csv, "");
  EXPECT_EQ(none.wait_seconds, -1);

  const struct {
    std::string body;
    bool client;
    const char* code;
    const char* text;
  } faults[] = {
      {FaultXml("Client", "Codigo[4102].El XML no cumple el esquema"), true, "4102",
       "El XML no cumple el esquema"},
      {FaultXml("Server", "Codigo[20009].Error interno en el servidor"), false, "20009",
       "Error interno en el servidor"},
      {FaultXml("Server", "sin codigo"), false, "", "sin codigo"},
  };
  for (const auto& f : faults) {
    const AgencyAnswer fault = ReadAgencyAnswer(f.body);
    ASSERT_EQ(fault.kind, AnswerKind::kFault) << f.body;
    EXPECT_EQ(fault.client_fault, f.client);
    EXPECT_EQ(fault.fault_code, f.code);
    EXPECT_EQ(fault.fault_text, f.text);
  }

  for (const std::string& body :
       {std::string("<html><body><h1>401 No autorizado</h1></body></html>"),
        AnswerXml("Correcto", "X", 60, {}).substr(0, 300), std::string("not XML at all"),
        AnswerXml("Aceptado", "X", 60, {}), AnswerXml("Correcto", "X", 60, {{1, "Quizas"}})}) {
    EXPECT_EQ(ReadAgencyAnswer(body).kind, AnswerKind::kUnreadable) << body;
  }
}

}  // namespace
}  // namespace torvane
