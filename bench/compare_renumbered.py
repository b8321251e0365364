#!/usr/bin/env python3
# compare_renumbered.py OLD NEW: compares two result files of `bench_mrp --save`
# whose demands and supplies may be numbered apart (a change of the order rows
# are gathered in): each demand and supply is known by its own content without
# its ID, every reference to one (parent supply, parent demand, allotment,
# destination, adjustment, made-up bill number) is replaced by that, and the
# two files' rows are compared as sets. Prints THE SAME or DIFFERENT (with the
# first rows found on one side only) and exits 0 or 1.
import sys, collections, hashlib
D="DmdSchIID DmdIID DmdPeriod DmdBillType DmdBillID DmdBillNo DmdBillEntry DmdBillDate DmdBillQty DmdSuppID DmdDeptID DmdOrigType DmdOrigID DmdOrigNo DmdOrigEntry DmdOrigItmID DmdOrigCustID DmdOrigCustPO DmdOrigTag DmdOrigSubTag DmdGroupType DmdGroupNo DmdItmID DmdItmProps DmdItmProp1 DmdItmProp2 DmdItmProp3 DmdItmProp4 DmdItmProp5 DmdItmProp6 DmdItmProp7 DmdItmProp8 DmdItmProp9 DmdItmProp10 DmdDate DmdDayOffset DmdPriority DmdPSupIID DmdUnitQty DmdNeedQty DmdInvQty DmdMOQty DmdOOQty DmdPOQty DmdMRQty DmdORQty DmdPRQty DmdGrpxQty DmdReplQty DmdChkQty DmdASetQty DmdASetRate DmdPPPQty1 DmdPPPQty2 DmdPDmdIID1 DmdPDmdIID2 DmdQty DmdBomHook DmdBomType DmdBomID DmdNote DmdHints DmdPHints".split()
S="SupSchIID SupIID SupPeriod SupBillType SupBillID SupBillNo SupBillEntry SupBillDate SupBillQty SupSuppID SupDeptID SupOrigType SupOrigID SupOrigNo SupOrigEntry SupOrigItmID SupOrigCustID SupOrigCustPO SupOrigTag SupOrigSubTag SupGroupType SupGroupNo SupItmID SupItmProps SupItmProp1 SupItmProp2 SupItmProp3 SupItmProp4 SupItmProp5 SupItmProp6 SupItmProp7 SupItmProp8 SupItmProp9 SupItmProp10 SupDate SupLeadDays SupPriority SupPDmdIID SupAdjQty SupQty SupChkQty SupAllotQty SupAGrpxQty SupAReplQty SupHasAdjDays SupRestQty SupBomLocked SupBomType SupBomID SupDrawDate SupDSetQty SupDSetRate SupDestQty SupDester SupDestTime SupNote SupHints SupPHints SupPDmdIIDs SupTrackKey".split()
A="AltSchIID AltIID AltPeriod AltSupIID AltDmdIID AltDate AltAdjDays AltTrack AltQty AltIsGrpx AltIsRepl AltReplQty".split()
X="DstSchIID DstSupIID DstDmdIID DstItmID DstItmProps DstQty".split()
di=D.index; si=S.index
def h(s): return hashlib.blake2b(s.encode(), digest_size=8).hexdigest()
def supcols(f):
    c=f[2:]; n=len(S)
    return c[:n-2]+['|'.join(c[n-2:-1]), c[-1]]
def load(path):
    sids={}
    for line in open(path, encoding='utf-8'):
        f=line.rstrip('\n').split('|')
        if f[0]!='QZ_MRP_Supplies': continue
        c=supcols(f); iid=c[si('SupIID')]
        k=list(c); k[si('SupIID')]=k[si('SupPDmdIID')]=k[si('SupPDmdIIDs')]='*'
        if k[si('SupBillNo')]=='S-'+iid: k[si('SupBillNo')]='S-*'
        sids[iid]=h('|'.join(k))
    def ms(v): return 's:'+sids[v] if v in sids else v
    ids={}
    for line in open(path, encoding='utf-8'):
        f=line.rstrip('\n').split('|')
        if f[0]!='QZ_MRP_Demands': continue
        c=f[2:]; iid=c[di('DmdIID')]
        k=list(c); k[di('DmdIID')]=k[di('DmdPDmdIID1')]=k[di('DmdPDmdIID2')]='*'
        k[di('DmdPSupIID')]=ms(k[di('DmdPSupIID')])
        if k[di('DmdBillNo')]=='D-'+iid: k[di('DmdBillNo')]='D-*'
        ids[iid]=h('|'.join(k))
    def m(v): return 'd:'+ids[v] if v in ids else v
    out=collections.Counter(); sample={}
    for line in open(path, encoding='utf-8'):
        f=line.rstrip('\n').split('|'); t=f[0]
        if t=='QZ_MRP_Demands':
            c=f[2:]; k=list(c); k[di('DmdIID')]='*'
            if k[di('DmdBillNo')]=='D-'+c[di('DmdIID')]: k[di('DmdBillNo')]='D-*'
            k[di('DmdPDmdIID1')]=m(k[di('DmdPDmdIID1')]); k[di('DmdPSupIID')]=ms(k[di('DmdPSupIID')])
            s=t+'|'+'|'.join(k)
        elif t=='QZ_MRP_Supplies':
            c=supcols(f)
            if c[si('SupBillNo')]=='S-'+c[si('SupIID')]: c[si('SupBillNo')]='S-*'
            c[si('SupIID')]='*'
            c[si('SupPDmdIID')]=m(c[si('SupPDmdIID')])
            v=c[si('SupPDmdIIDs')]
            if v not in ('<null>',''):
                parts=v.split('|')
                c[si('SupPDmdIIDs')]='|'.join((m(p.split(':',1)[0])+':'+p.split(':',1)[1]) if ':' in p else p for p in parts)
            s=t+'|'+'|'.join(c)
        elif t=='QZ_MRP_Allots':
            c=f[2:]; c[A.index('AltDmdIID')]=m(c[A.index('AltDmdIID')]); c[A.index('AltSupIID')]=ms(c[A.index('AltSupIID')]); s=t+'|'+'|'.join(c)
        elif t=='QZ_MRP_DestAlters':
            c=f[1:]; c[X.index('DstDmdIID')]=m(c[X.index('DstDmdIID')]); c[X.index('DstSupIID')]=ms(c[X.index('DstSupIID')]); s=t+'|'+'|'.join(c)
        elif t=='QZ_MRP_SupAdjusts':
            c=f[1:]; c[1]=ms(c[1]); s=t+'|'+'|'.join(c)
        else:
            s=line.rstrip('\n')
        hv=h(s); out[hv]+=1
        if len(sample)<2000000: sample.setdefault(hv, s)
    return out, sample
a,sa=load(sys.argv[1]); b,sb=load(sys.argv[2])
onlya=a-b; onlyb=b-a
print('rows', sum(a.values()), sum(b.values()), 'only first', sum(onlya.values()), 'only second', sum(onlyb.values()))
by=collections.Counter(sa[k].split('|')[0] for k in onlya)
print('only first by table', dict(by))
for k in list(onlya)[:5]: print('-', sa[k][:400])
for k in list(onlyb)[:5]: print('+', sb[k][:400])
same = not onlya and not onlyb
print('THE SAME' if same else 'DIFFERENT')
sys.exit(0 if same else 1)
