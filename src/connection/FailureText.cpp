#include "connection/FailureText.h"

#include "common/Error.h"
#include "connection/ConnectionSetup.h"
#include "db/DatabaseLocation.h"

namespace uc::failureText {

namespace {

using Kind = Error::Kind;

// What the operator can do about a server out of reach or a link gone, and then what.
QString checkTheLinkAnd(const QString& then) {
    return QStringLiteral("Verifique se o servidor está ligado e se a rede até ele funciona, e ") + then;
}
const QString tryAgain = QStringLiteral("tente de novo.");

// A location of absurd length (a settings value gone wrong) is cut in its middle.
QString shown(const QString& text) {
    constexpr qsizetype most = 300;
    if (text.size() <= most)
        return text;
    return text.left(most / 2) + QStringLiteral("…") + text.right(most / 2);
}

QString connectionTo(const Error& e) {
    return QStringLiteral("A conexão com ") + server(e.location());
}

// The program's words, then the client's own text below them.
QString withDetail(const QString& words, const Error& e) {
    return words + QLatin1Char('\n') + e.message();
}

QString lostAtCommit(const Error& e) {
    return connectionTo(e) + QStringLiteral(" foi perdida enquanto a unificação era confirmada");
}

// Why another connection may hold what a run needs, and for how long at most.
QString heldBy(int seconds) {
    return QStringLiteral(
               "por outra conexão ao banco de dados, que não os liberou em %1 segundos: outra estação pode estar "
               "unificando-os ou alterando-os agora, ou uma conexão desta estação que caiu continua aberta no "
               "servidor até que ele perceba que ela caiu")
        .arg(seconds);
}

} // namespace

QString server(const QString& location) {
    const db::ServerAddress address = db::serverOf(location);
    if (address.host.isEmpty())
        return QStringLiteral("o servidor do banco de dados");
    if (address.port.isEmpty())
        return QStringLiteral("o servidor ") + shown(address.host);
    return QStringLiteral("o servidor %1 (porta %2)").arg(shown(address.host), shown(address.port));
}

QString of(const Error& e) {
    const QString where = shown(e.location());
    switch (e.kind()) {
    case Kind::Other:
        return e.message();
    case Kind::AttachFailed:
        return withDetail(QStringLiteral("Não foi possível conectar ao banco de dados %1.").arg(where), e);
    case Kind::OutOfReach:
        return withDetail(QStringLiteral("Não foi possível conectar ao banco de dados %1: o servidor não pôde ser "
                                         "alcançado pela rede. ")
                                  .arg(where) +
                              checkTheLinkAnd(tryAgain),
                          e);
    case Kind::NoAnswer:
        return withDetail(QStringLiteral("Não foi possível conectar ao banco de dados %1: o servidor não respondeu "
                                         "em %2 segundos. ")
                                  .arg(where)
                                  .arg(e.seconds()) +
                              checkTheLinkAnd(tryAgain),
                          e);
    case Kind::Lost:
        return withDetail(connectionTo(e) + QStringLiteral(" foi perdida: a rede ou o servidor deixou de responder. ") +
                              checkTheLinkAnd(tryAgain),
                          e);
    case Kind::LostAtCommit:
        return withDetail(connectionTo(e) + QStringLiteral(" foi perdida enquanto a transação era confirmada: não é "
                                                           "possível saber se ela foi gravada."),
                          e);
    case Kind::LockNotGranted:
        return withDetail(QStringLiteral("Registros de que esta ação precisa estão presos ") + heldBy(e.seconds()) +
                              QStringLiteral(". Nada foi alterado. Tente de novo daqui a pouco."),
                          e);
    }
    return e.message();
}

QString runLostBeforeCommit(const Error& e) {
    return withDetail(connectionTo(e) +
                          QStringLiteral(" foi perdida durante a unificação, antes de ela ser confirmada: nada foi "
                                         "gravado, pois o servidor desfaz o trabalho de uma conexão perdida. ") +
                          checkTheLinkAnd(QStringLiteral("processe o grupo de novo.")),
                      e);
}

QString runWrittenAfterLostCommit(const Error& e) {
    return lostAtCommit(e) + QStringLiteral(". O programa se conectou de novo e verificou que ela foi gravada.");
}

QString runNotWrittenAfterLostCommit(const Error& e) {
    return withDetail(lostAtCommit(e) + QStringLiteral(". O programa se conectou de novo e verificou que ela não foi "
                                                       "gravada: nada foi alterado. Processe o grupo de novo."),
                      e);
}

QString runUnknownAfterLostCommit(const Error& e, const QString& cnpj) {
    return withDetail(
        lostAtCommit(e) +
            QStringLiteral(
                ", e o programa não conseguiu verificar se ela foi gravada. Para saber, feche o programa e "
                "abra-o de novo quando o servidor estiver respondendo: se o CPF/CNPJ %1 não estiver mais na "
                "lista de repetidos, ou estiver sem os contribuintes que seriam unificados, a unificação foi "
                "gravada; se estiver com todos eles, nada foi alterado.")
                .arg(cnpj),
        e);
}

QString runWithoutMembersAfterLostCommit(const Error& e) {
    return withDetail(
        lostAtCommit(e) +
            QStringLiteral(". Nenhum contribuinte deste grupo seria unificado, então nenhum foi alterado; "
                           "só o gerador de códigos de contribuinte pode ter ficado sem ajuste, e o "
                           "próximo processo o ajusta."),
        e);
}

QString groupHeld(const Error& e) {
    return withDetail(QStringLiteral("Os contribuintes deste CPF/CNPJ estão presos ") + heldBy(e.seconds()) +
                          QStringLiteral(". Nenhuma alteração foi feita. Tente de novo daqui a alguns minutos."),
                      e);
}

QString reconnecting(const QString& location) {
    return QStringLiteral("Conexão com %1 perdida: conectando de novo (até %2 segundos)…")
        .arg(server(location))
        .arg(ConnectionSetup::kMostSecondsToOpen);
}

QString connecting(const QString& location) {
    return QStringLiteral("Abrindo a conexão com %1 (até %2 segundos)…")
        .arg(server(location))
        .arg(ConnectionSetup::kMostSecondsToOpen);
}

QString waitingForTheGroup(int seconds) {
    return QStringLiteral("Esperando que outra conexão libere os contribuintes do grupo (até %1 segundos)…")
        .arg(seconds);
}

QString checkingTheCommit(int seconds) {
    return QStringLiteral("Conexão perdida na confirmação: verificando se a unificação foi gravada (até %1 segundos)…")
        .arg(seconds);
}

} // namespace uc::failureText
